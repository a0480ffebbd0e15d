#include "models/proxy_state.h"

#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

std::size_t ProxyState::hash() const
{
    return hashFields(isStart, systemProxy, bassDomain, port);
}

QString ProxyState::toString() const
{
    using namespace record_text;
    return record(QStringLiteral("ProxyState"),
        {{"isStart", of(isStart)}, {"systemProxy", of(systemProxy)}, {"bassDomain", of(bassDomain)},
            {"port", of(port)}});
}

std::size_t SystemProxySelectorState::hash() const
{
    return hashFields(systemProxy, bypassDomain);
}

QString SystemProxySelectorState::toString() const
{
    using namespace record_text;
    return record(QStringLiteral("SystemProxySelectorState"),
        {{"systemProxy", of(systemProxy)}, {"bypassDomain", of(bypassDomain)}});
}

} // namespace tovrin
