#pragma once

#include <QObject>

#include <functional>

class QDBusServiceWatcher;

namespace tovrin {

/// @brief Follows the panel's tray on the session bus (the StatusNotifier
/// watcher, which a panel owns while it shows tray icons): reports when it
/// goes away and when one comes back.
///
/// A panel that quits takes its watcher's bus name with it; a watcher that
/// stays while its panel goes says so with its host signals. Without a
/// session bus nothing is ever reported.
class TrayHostWatch : public QObject {
    Q_OBJECT
public:
    static constexpr auto watcherService = "org.kde.StatusNotifierWatcher";

    /// `changed` gets false when the tray went away, true when one came.
    explicit TrayHostWatch(std::function<void(bool available)> changed, QObject *parent = nullptr);
    ~TrayHostWatch() override;

private slots:
    void hostRegistered() { report(true); }
    void hostUnregistered() { report(false); }

private:
    void report(bool available);

    std::function<void(bool)> changed_;
    QDBusServiceWatcher *names_ = nullptr;
};

} // namespace tovrin
