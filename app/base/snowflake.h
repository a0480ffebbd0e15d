#pragma once

// Row ids and random identifiers.

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace tovrin {

/// @brief Makes 64-bit ids that grow with time.
///
/// Layout: bits 22-63 the milliseconds since 2024-01-01T00:00:00Z, bits 12-21
/// the worker id (always 1), bits 0-11 a sequence within the millisecond.
///
/// There is one generator for the whole process (snowflake), shared by every
/// thread behind a mutex: two generators with the same worker id could hand
/// out the same id from two threads in the same millisecond.
class Snowflake {
public:
    /// Reads the clock as microseconds since the Unix epoch.
    using Clock = std::function<std::int64_t()>;

    static constexpr std::int64_t epochMs = 1704067200000; // 2024-01-01T00:00:00Z
    static constexpr std::int64_t workerId = 1;

    /// A generator of its own, for tests; the application uses snowflake.
    explicit Snowflake(Clock clock = {});

    /// The process-wide generator, made on first use.
    static Snowflake &instance();

    /// The next id. Throws ArgumentError "Clock moved backwards. Refusing to
    /// generate id for <n> milliseconds" when the clock reads earlier than the
    /// last id; nothing changes then, and a later call succeeds once the
    /// clock has caught up.
    [[nodiscard]] std::int64_t id();

    /// The given id, or a fresh one when there is none.
    [[nodiscard]] std::int64_t buildId(std::optional<std::int64_t> given);

    Snowflake(const Snowflake &) = delete;
    Snowflake &operator=(const Snowflake &) = delete;

private:
    [[nodiscard]] std::int64_t nowMs() const;

    Clock clock_;
    std::mutex mutex_;
    std::int64_t lastTimestamp_ = -1;
    std::int64_t sequence_ = 0;
};

/// The global `snowflake`.
inline Snowflake &snowflake = Snowflake::instance();

/// A random RFC 4122 version-4 UUID text, lower-case hexadecimal.
[[nodiscard]] QString uuidV4();

/// A text unique within the process: the microseconds since the Unix epoch
/// followed by 8 random letters a-z.
[[nodiscard]] QString uniqueId();

} // namespace tovrin
