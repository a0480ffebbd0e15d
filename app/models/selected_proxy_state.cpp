/*
 * Lists the three fields of a proxy choice for its hash and its text, where a missing test URL
 * reads as the word null.
 */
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
    return RecordText("SelectedProxyState")
        .field("proxyName", proxyName)
        .field("group", group)
        .field("testUrl", testUrl.value_or(QStringLiteral("null")))
        .str();
}

} // namespace tovrin
