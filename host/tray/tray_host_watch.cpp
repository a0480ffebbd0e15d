/*
 * Turns two kinds of session bus signals into one callback: the watcher's name appearing or
 * vanishing, and the watcher's own host signals. Both paths end in report(), so one change of
 * panel may be reported more than once. Only changes are reported; the state at construction is
 * not.
 */
#include "host/tray/tray_host_watch.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace tovrin {

namespace {

constexpr auto kWatcherPath = "/StatusNotifierWatcher";
constexpr auto kWatcherInterface = "org.kde.StatusNotifierWatcher";

} // namespace

TrayHostWatch::TrayHostWatch(std::function<void(bool)> changed, QObject *parent)
    : QObject(parent)
    , changed_(std::move(changed))
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus names_ stays null and no signal is connected, so the callback never runs.
    if (!bus.isConnected()) {
        return;
    }
    const QString service = QString::fromLatin1(watcherService);
    // Owned by this object through its parent, so it needs no delete.
    names_ = new QDBusServiceWatcher(
        service, bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(names_, &QDBusServiceWatcher::serviceRegistered, this, [this] { report(true); });
    connect(names_, &QDBusServiceWatcher::serviceUnregistered, this, [this] { report(false); });
    // A watcher that outlives its panel tells of the host leaving and coming.
    bus.connect(service, QString::fromLatin1(kWatcherPath), QString::fromLatin1(kWatcherInterface),
        QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
    bus.connect(service, QString::fromLatin1(kWatcherPath), QString::fromLatin1(kWatcherInterface),
        QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(hostUnregistered()));
}

TrayHostWatch::~TrayHostWatch() = default;

void TrayHostWatch::report(bool available)
{
    // An empty callback is allowed; calling it unchecked would throw.
    if (changed_) {
        changed_(available);
    }
}

} // namespace tovrin
