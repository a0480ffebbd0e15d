/*
 * Derives the title bar's visibility, translucency and colours from the version, mobile view and
 * blur providers and the current theme. Setup waits for componentComplete, which finds the window
 * and the container; from then on a change in one of the providers leads to update. Two flags are
 * kept between updates, while colours are worked out when read, and one signal announces both
 * kinds of change.
 */
#include "manager/window_header.h"

#include "base/common_print.h"
#include "providers/app.h"
#include "state/provider_scope.h"
#include "ui/surface/surface_theme.h"
#include "ui/theme/theme_controller.h"

#include <QQmlEngine>

namespace tovrin {

namespace {

// The product's name is a brand, not a message: it reads the same in every language.
constexpr auto kTitle = "Tovrin VPN";

QCoro::Task<> runLogged(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("window header action failed: ") + compactError(error));
    }
}

} // namespace

WindowHeader::WindowHeader(QObject *parent)
    : QObject(parent)
{
    // No colour is stored here, so passing the signal on is enough to make QML read them again.
    connect(&ThemeController::instance(), &ThemeController::themeChanged, this, &WindowHeader::changed);
}

WindowHeader::~WindowHeader() = default;

void WindowHeader::componentComplete()
{
    // Looked up this once: without a window now, the caption controller stays null and
    // toggleMaximized does nothing.
    if (DesktopWindow *const window = desktopWindow()) {
        caption_ = std::make_unique<WindowCaptionController>(*window);
    }
    if (ProviderContainer *const container = ProviderScope::of(qmlEngine(this))) {
        follow(*container);
    }
}

void WindowHeader::follow(ProviderContainer &container)
{
    container_ = &container;
    // The delivered value is ignored, since both flags depend on more than one provider and update
    // reads them all.
    const auto refresh = [this](const auto &) { update(); };
    subscriptions_.push_back(container.listen(versionProvider, refresh));
    subscriptions_.push_back(container.listen(isMobileViewProvider, refresh));
    subscriptions_.push_back(container.listen(windowBlurProvider, refresh));
    update();
}

void WindowHeader::update()
{
    const bool mobile = container_->read(isMobileViewProvider);
    // In the mobile layout version 10 gives no bar and 11 gives one; version 14 outside it gives
    // none. As translucency needs the opposite layout, the two flags are never true together.
    const bool shown = container_->read(versionProvider) > 10 && mobile;
    // Never so while the window's blur stays off.
    const bool translucent = container_->read(windowBlurProvider) && !mobile;
    // Keeps bindings from being evaluated again when the inputs changed but the outcome did not.
    if (shown == shown_ && translucent == translucent_) {
        return;
    }
    shown_ = shown;
    translucent_ = translucent;
    emit changed();
}

QString WindowHeader::title() const
{
    return QString::fromLatin1(kTitle);
}

QColor WindowHeader::fill() const
{
    if (translucent_) {
        return Qt::transparent;
    }
    const ThemeData &theme = ThemeController::instance().theme();
    return theme.canvasColor.value_or(theme.colorScheme.surface());
}

QColor WindowHeader::chromeFill() const
{
    if (translucent_) {
        return Qt::transparent;
    }
    return ChromeSurfaceExt::chromeSurface(ThemeController::instance().theme().colorScheme);
}

QColor WindowHeader::dividerColor() const
{
    const ThemeData &theme = ThemeController::instance().theme();
    return theme.dividerTheme.color.value_or(theme.colorScheme.outlineVariant());
}

void WindowHeader::startDragging() const
{
    if (DesktopWindow *const window = desktopWindow()) {
        (void)runLogged(window->startDragging());
    }
}

void WindowHeader::toggleMaximized() const
{
    if (caption_) {
        (void)runLogged(caption_->toggleMaximized());
    }
}

} // namespace tovrin
