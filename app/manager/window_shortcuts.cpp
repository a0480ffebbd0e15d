#include "manager/window_shortcuts.h"

#include "base/common_print.h"
#include "providers/actions/system_action.h"
#include "providers/seams/root_navigator.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace tovrin {

namespace {

QCoro::Task<> closeLogged(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("window close failed: ") + compactError(error));
    }
}

bool isQuitKey(const QKeyEvent &key)
{
    // Ctrl+Q also where the platform's key table has no quit key (offscreen);
    // a held key quits once.
    if (key.isAutoRepeat()) {
        return false;
    }
    return key.matches(QKeySequence::Quit) || (key.key() == Qt::Key_Q && key.modifiers() == Qt::ControlModifier);
}

} // namespace

WindowShortcuts::WindowShortcuts(ProviderContainer &container, QWindow *window, QObject *parent)
    : QObject(parent)
    , container_(&container)
    , window_(window)
{
    if (window_) {
        window_->installEventFilter(this);
    }
}

WindowShortcuts::~WindowShortcuts()
{
    if (window_) {
        window_->removeEventFilter(this);
    }
}

bool WindowShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const auto *const key = static_cast<QKeyEvent *>(event);
    if (key->matches(QKeySequence::Close)) {
        // Exiting is not allowed here: a shortcut hides the window and
        // leaves the proxy running.
        (void)closeLogged(container_->notifier(systemActionProvider).handleClose(false));
        return true;
    }
    if (isQuitKey(*key)) {
        // The desktop's quit key ends the application from any page, as a
        // quit request does.
        (void)closeLogged(container_->notifier(systemActionProvider).handleExit());
        return true;
    }
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        if (RootNavigator *const navigator = container_->read(rootNavigatorProvider)) {
            navigator->maybePop();
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool HomeBackScopeContainer::onPop() const
{
    ProviderContainer &container = *container_;
    RootNavigator *const navigator = container.read(rootNavigatorProvider);
    if (navigator != nullptr && navigator->canPop()) {
        navigator->pop();
        return false;
    }
    (void)closeLogged(container.notifier(systemActionProvider).handleClose());
    return false;
}

} // namespace tovrin
