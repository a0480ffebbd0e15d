/*
 * Gives two small proxy state records a hash and a text form, each built from the same fields that
 * their defaulted equality compares.
 */
#include "models/proxy_state.h"

#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

std::size_t ProxyState::hash() const
{
    // The order of `bassDomain` counts: equality and hash both go through the list item by item.
    return hashFields(isStart, systemProxy, bassDomain, port);
}

QString ProxyState::toString() const
{
    return RecordText("ProxyState")
        .field("isStart", isStart)
        .field("systemProxy", systemProxy)
        .field("bassDomain", bassDomain)
        .field("port", port)
        .str();
}

std::size_t SystemProxySelectorState::hash() const
{
    return hashFields(systemProxy, bypassDomain);
}

QString SystemProxySelectorState::toString() const
{
    return RecordText("SystemProxySelectorState")
        .field("systemProxy", systemProxy)
        .field("bypassDomain", bypassDomain)
        .str();
}

} // namespace tovrin
