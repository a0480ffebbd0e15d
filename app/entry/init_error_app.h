#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QQuickWindow;

namespace tovrin {

/// @brief Hands one signal of the page to a function.
class InitErrorRelay : public QObject {
    Q_OBJECT
public:
    InitErrorRelay(std::function<void()> action, QObject *parent)
        : QObject(parent)
        , action_(std::move(action))
    {
    }

public slots:
    void fire()
    {
        if (action_) {
            action_();
        }
    }

private:
    std::function<void()> action_;
};

/// @brief The application that runs instead after a failed start: one page
/// with the error, a way to clear the stored data and a way out.
///
/// Its colours grow from the brand's seed, light or dark as the system is,
/// and follow the system's changes; its texts are the catalogue's in the
/// language loaded so far (the system's before the settings were read).
struct InitErrorApp {
    QString error;
    QString stackTrace;
    /// Wipes the stored data; the application ends afterwards.
    std::function<void()> clearData;
    std::function<void()> exit;

    /// Builds the page into the window; false (logged) when it cannot.
    bool run(QQuickWindow *window) const;
};

} // namespace tovrin
