#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

namespace tovrin::test {

/// @brief Captures what the log sink writes while it lives.
/// lines() splits multi-line entries into the lines a reader would see.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    /// Every written line so far, after waiting for the queue to drain.
    [[nodiscard]] QStringList lines();
    /// The entries as handed to the sink (one per log call).
    [[nodiscard]] QStringList entries();
    /// True when some line contains the text.
    [[nodiscard]] bool contains(const QString &text);
    void clear();

private:
    std::mutex mutex_;
    QStringList entries_;
};

} // namespace tovrin::test
