#pragma once

// Readable failure messages and small readers shared by the suites.

#include "base/json.h"

#include <QString>
#include <QStringList>

#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

/// GoogleTest prints a value through a PrintTo found by argument-dependent
/// lookup; QString lives in the global namespace, so its printer does too.
/// Without it a failed comparison shows the string's bytes, not its text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace tovrin::test {

/// The keys of a JSON object in their written order, as std::string, or as
/// QString with keysOf<QStringList>.
template <typename List = std::vector<std::string>> List keysOf(const Json &object)
{
    List keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if constexpr (std::is_same_v<List, QStringList>) {
            keys.append(QString::fromStdString(it.key()));
        } else {
            keys.push_back(it.key());
        }
    }
    return keys;
}

} // namespace tovrin::test
