#pragma once

#include "models/custom_proxy.h"

#include <QString>

#include <cstdint>

namespace tovrin::test {

/// A custom proxy of the given type at a loopback port.
inline CustomProxy loopbackCustomProxy(std::int64_t id, const QString &name, int port, const char *type = "http")
{
    CustomProxy proxy;
    proxy.id = id;
    proxy.definition = Json::object();
    proxy.definition["name"] = name;
    proxy.definition["type"] = type;
    proxy.definition["server"] = "127.0.0.1";
    proxy.definition["port"] = port;
    return proxy;
}

} // namespace tovrin::test
