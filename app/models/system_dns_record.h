#pragma once

#include "base/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tovrin {

/// @brief The system DNS servers of one network service as they were before
/// the application changed them, kept so that they can be put back.
struct SystemDnsRecord {
    QString service;
    QStringList servers;

    bool operator==(const SystemDnsRecord &) const = default;

    [[nodiscard]] Json toJson() const;
    /// None unless the value is a map whose "service" is a non-empty text and
    /// whose "servers" is a list; the list keeps only its text items.
    [[nodiscard]] static std::optional<SystemDnsRecord> fromJson(const Json &json);
};

} // namespace tovrin
