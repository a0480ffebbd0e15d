#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

class QQuickWindow;

namespace tovrin {

/// @brief The application that runs instead after a failed start: one page
/// with the error, a way to clear the stored data and a way out.
///
/// Its colours grow from the brand's seed, light or dark as the system is,
/// and follow the system's changes; its texts are the catalogue's in the
/// language loaded so far (the system's before the settings were read).
struct InitErrorApp {
    QString error;
    QString stackTrace;
    /// Wipes the stored data; the page leaves through `exit` once it did,
    /// and shows why it could not otherwise.
    std::function<QCoro::Task<void>()> clearData;
    /// Ends the process.
    std::function<QCoro::Task<void>()> exit;

    /// Builds the page into the window; false (logged) when it cannot.
    bool run(QQuickWindow *window) const;
};

} // namespace tovrin
