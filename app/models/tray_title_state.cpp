#include "models/tray_title_state.h"

#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

std::size_t TrayTitleState::hash() const
{
    return hashFields(traffic, showTrayTitle);
}

QString TrayTitleState::toString() const
{
    return record_text::record(QStringLiteral("TrayTitleState"),
        {{"traffic", traffic.toString()}, {"showTrayTitle", record_text::of(showTrayTitle)}});
}

} // namespace tovrin
