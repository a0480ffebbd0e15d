#pragma once

#include "base/json.h"
#include "models/setup_state.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tovrin {

/// The numbers of proxy groups, proxies and rules of a configuration.
struct ConfigCounts {
    std::int64_t groups = 0;
    std::int64_t proxies = 0;
    std::int64_t rules = 0;
    bool operator==(const ConfigCounts &) const = default;
};

/// What a configuration build gives back: the core's YAML text, the MD5 of
/// its UTF-8 bytes (32 lower-case hex digits) and its counts.
struct MakeRealProfileResult {
    ConfigCounts counts;
    QString md5;
    QByteArray yaml;
    bool operator==(const MakeRealProfileResult &) const = default;
};

/// The item counts of "proxy-groups", "proxies" and "rules"; 0 for a key that
/// is missing or does not hold a list.
[[nodiscard]] ConfigCounts configCountsOf(const Json &config);

/// The target of the last MATCH line with a non-empty target, or none. Walks
/// from the end, where a configuration keeps its MATCH rule.
[[nodiscard]] std::optional<QString> lastMatchTarget(const QStringList &lines);

/// writeYaml() of the value, on a worker thread.
[[nodiscard]] QCoro::Task<QByteArray> encodeYamlTask(Json value);

/// The core's final configuration of one profile, built on a worker thread
/// from a copy of the state: the YAML text, its digest and its counts. The
/// only lasting effect is the move of legacy provider files.
[[nodiscard]] QCoro::Task<MakeRealProfileResult> makeRealProfileTask(MakeRealProfileState state);

/// The same build on the calling thread.
[[nodiscard]] MakeRealProfileResult makeRealProfile(MakeRealProfileState state);

} // namespace tovrin
