#pragma once

#include "enum/enum.h"
#include "state/provider_container.h"

#include <QSizeF>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

/// @brief Runtime state of the application: the view size with its layout
/// class, and the loading indicators.

namespace tovrin {

/// The view size in logical pixels; zero until the first resize is stored.
class ViewSize : public Notifier<QSizeF> {
public:
    QSizeF build() override { return QSizeF(0, 0); }
    void set(QSizeF size) { setState(size); }
};

extern const NotifierProvider<ViewSize> viewSizeProvider;
extern const Provider<double> viewWidthProvider;
extern const Provider<ViewMode> viewModeProvider;
extern const Provider<bool> isMobileViewProvider;

/// The layout class of a view width: mobile up to and including 600, laptop
/// up to and including 840, desktop above.
[[nodiscard]] ViewMode viewModeForWidth(double width);

/// @brief One progress indicator. Once switched on it stays on for at least
/// one second, so a quick operation does not make it flicker.
///
/// The indicator is not counted: overlapping runs with one tag share it, and
/// the first stop turns it off (after the minimum).
class Loading : public Notifier<bool> {
public:
    /// Microseconds since some fixed point; tests pass their own.
    using Clock = std::function<std::int64_t()>;
    static constexpr std::int64_t minimumOnMs = 1000;

    Loading();
    explicit Loading(Clock clock);
    ~Loading() override;

    bool build() override;

    /// Switches the indicator on (and cancels a pending delayed stop).
    void start();
    /// Switches the indicator off: at once when it has been on for the
    /// minimum (or was never started), otherwise when the minimum is over.
    QCoro::Task<> stop();

private:
    void cancelTimer();

    Clock clock_;
    std::optional<std::int64_t> startMicros_;
    /// The start time seen by the stop that armed the timer.
    std::int64_t pendingStart_ = 0;
    std::unique_ptr<QTimer> pendingTimer_;
};

extern const NotifierProviderFamily<LoadingTag, Loading> loadingProvider;

} // namespace tovrin
