#pragma once

#include "base/date_time.h"
#include "base/json.h"
#include "enum/enum.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tovrin {

/// @brief One DNS query the core answered.
struct DnsQuery {
    QString domain;
    QString type;
    /// Who asked; none for a missing or unknown word.
    std::optional<DnsQueryInitiator> initiator;
    QString upstream;
    bool cached = false;
    QStringList answers;
    QString rcode;
    QString error;
    /// Milliseconds.
    std::int64_t delay = 0;
    DateTime time;

    bool operator==(const DnsQuery &) const = default;
    [[nodiscard]] size_t hash() const;
    [[nodiscard]] QString toString() const;
    /// "domain", "type" and "time" are required.
    static DnsQuery fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
};

} // namespace tovrin
