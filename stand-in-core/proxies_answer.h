#pragma once

#include "base/json.h"

#include <QHash>
#include <QString>

#include <string>

namespace tovrin::standin {

/// The text of a JSON string, or "" for anything else.
[[nodiscard]] QString textOf(const Json &value);

/// The getProxies answer of a configuration with the groups' picks:
/// {"proxies": {name: entry}, "all": [names]}, with DIRECT, REJECT and a
/// GLOBAL selector of everything. A name defined twice keeps its first place
/// and its last definition.
[[nodiscard]] Json proxiesAnswer(const Json &config, const QHash<QString, QString> &selected);

/// Appends the same answer as compact JSON text, the very text
/// proxiesAnswer(...).dump() gives, written directly: the answer of a
/// configuration with tens of thousands of proxies is megabytes, and building
/// its tree first cost ten times as much as writing it.
void appendProxiesAnswerText(std::string &out, const Json &config, const QHash<QString, QString> &selected);

} // namespace tovrin::standin
