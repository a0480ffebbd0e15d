#include "models/selected_proxy_state.h"

#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

std::size_t SelectedProxyState::hash() const
{
    return hashFields(proxyName, group, testUrl);
}

QString SelectedProxyState::toString() const
{
    using namespace record_text;
    return record(QStringLiteral("SelectedProxyState"),
        {{"proxyName", proxyName}, {"group", of(group)}, {"testUrl", testUrl.value_or(QStringLiteral("null"))}});
}

} // namespace tovrin
