#pragma once

#include "channel/binary_messenger.h"

#include <QObject>
#include <QSocketNotifier>
#include <QStringList>

#include <memory>

class QSessionManager;

namespace tovrin {

/// @brief The host's answers to the desktop's requests: the host never
/// quits by itself.
///
/// A quit request (Qt's quit event, the session's commit request, SIGINT,
/// SIGHUP) is refused and becomes the window event "should-terminate"; a
/// later launch becomes "activate", and its links go to the application on
/// the "app_links" channel. The application's exit ends the process.
/// SIGTERM is left to the application.
class AppDelegate : public QObject {
public:
    explicit AppDelegate(BinaryMessenger &messenger, QObject *parent = nullptr);
    ~AppDelegate() override;

    /// A quit request: forwarded, never carried out.
    void handleShouldTerminate();
    /// A later launch: "activate", then each link on "app_links".
    void handleReopen(const QStringList &urls);
    /// Passes links on without activating (the first launch's own).
    void passLinks(const QStringList &urls);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void commitDataRequest(QSessionManager &manager);
    void readSignals();

    BinaryMessenger *messenger_;
    std::unique_ptr<QSocketNotifier> signalNotifier_;
};

} // namespace tovrin
