#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tovrin {

/// @brief Makes sure only one running copy of the application uses the home
/// directory.
///
/// An exclusive advisory lock (flock) on the lock file in the home directory,
/// taken without waiting. A lock this process already holds through another
/// descriptor (the host takes it before it loads the application) counts as
/// taken. The lock is never released by the application: the
/// operating system drops it when the process ends, however it ends, so a
/// crashed copy never blocks the next start.
class SingleInstanceLock {
public:
    using PathResolver = std::function<QCoro::Task<QString>()>;

    /// The lock file's path; by default the home directory's "TovrinVPN.lock".
    static PathResolver resolvePath;

    /// Uses resolvePath.
    SingleInstanceLock();
    explicit SingleInstanceLock(PathResolver path);
    /// Closing the file releases the lock; the process-wide instance lives
    /// until the process ends.
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    /// The global `singleInstanceLock`, made on first use.
    static SingleInstanceLock &instance();

    /// True when this process now holds the lock (also when it already did).
    /// Any failure, another holder included, logs "single instance lock
    /// acquire failed <error>" and gives false at once.
    QCoro::Task<bool> acquire();

    [[nodiscard]] bool isHeld() const { return fd_ >= 0; }

private:
    PathResolver path_;
    int fd_ = -1;
};

/// The global `singleInstanceLock`.
inline SingleInstanceLock &singleInstanceLock()
{
    return SingleInstanceLock::instance();
}

} // namespace tovrin
