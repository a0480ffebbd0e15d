/*
 * Hashes and prints the tray title's state, with the traffic sample put into the text through its
 * own toString.
 */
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
    return RecordText("TrayTitleState")
        .field("traffic", traffic.toString())
        .field("showTrayTitle", showTrayTitle)
        .str();
}

} // namespace tovrin
