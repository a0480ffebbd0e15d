#pragma once

// How much more memory the process held at its peak than when a measure
// started. Without AddressSanitizer: the resident set's high-water mark
// (VmHWM, reset through /proc/self/clear_refs) against the resident set at
// the start. Under AddressSanitizer, whose quarantine keeps freed blocks
// resident, the resident set overstates what is held: there the measure is
// the peak of the bytes allocated and not yet freed, counted by the
// allocator's hooks on every thread.

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void *, std::size_t), void (*freeHook)(const volatile void *));
std::size_t __sanitizer_get_allocated_size(const volatile void *pointer);
}
#endif

namespace tovrin::test {

#if defined(__SANITIZE_ADDRESS__)
namespace peak_memory_detail {

inline std::atomic<long long> live{0};
inline std::atomic<long long> peak{0};

inline void onMalloc(const volatile void *, std::size_t size)
{
    const long long now
        = live.fetch_add(static_cast<long long>(size), std::memory_order_relaxed) + static_cast<long long>(size);
    long long seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) { }
}

inline void onFree(const volatile void *pointer)
{
    live.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(pointer)), std::memory_order_relaxed);
}

/// The hooks cannot be removed, and only a few can be installed: once a process.
inline bool installed()
{
    static const bool done = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return done;
}

} // namespace peak_memory_detail
#else
namespace peak_memory_detail {

/// A field of /proc/self/status in bytes, or none.
inline std::optional<long long> statusBytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            bool ok = false;
            const long long kib = line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? std::optional<long long>(kib * 1024) : std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace peak_memory_detail
#endif

/// @brief The growth of the process's memory at its peak since start().
class PeakMemory {
public:
    /// Starts a measure; false when this system offers none.
    bool start()
    {
#if defined(__SANITIZE_ADDRESS__)
        if (!peak_memory_detail::installed()) {
            return false;
        }
        base_ = peak_memory_detail::live.load();
        peak_memory_detail::peak.store(base_);
        return true;
#else
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        // "5" resets the high-water mark of the resident set.
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
            return false;
        }
        clear.close();
        const auto resident = peak_memory_detail::statusBytes("VmRSS");
        base_ = resident.value_or(0);
        return resident.has_value();
#endif
    }

    /// Bytes held at the peak beyond those held at start().
    [[nodiscard]] long long growth() const
    {
#if defined(__SANITIZE_ADDRESS__)
        return std::max(0LL, peak_memory_detail::peak.load() - base_);
#else
        return std::max(0LL, peak_memory_detail::statusBytes("VmHWM").value_or(0) - base_);
#endif
    }

private:
    long long base_ = 0;
};

} // namespace tovrin::test
