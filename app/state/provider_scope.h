#pragma once

#include <QObject>

class QJSEngine;

namespace tovrin {

class ProviderContainer;

/// @brief The run's container as the screens of one QML engine reach it.
///
/// An engine's singletons take their container from here when QML first
/// uses them, so a fresh engine over a fresh container shares no state with
/// an earlier run in the same process.
class ProviderScope : public QObject {
    Q_OBJECT

public:
    /// Gives `engine` the container; it must outlive the engine.
    static void install(QJSEngine &engine, ProviderContainer &container);
    /// The engine's container, or null when none was installed.
    [[nodiscard]] static ProviderContainer *of(const QJSEngine *engine);

private:
    ProviderScope(QJSEngine &engine, ProviderContainer &container);

    ProviderContainer &container_;
};

} // namespace tovrin
