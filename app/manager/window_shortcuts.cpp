/*
 * Filters one window's key presses and decides what a back request on the home screen does. The
 * close and quit keys go to the system action provider, while Escape is offered to the window's
 * items before the root navigator is asked to pop. The home screen's scope answers through onPop,
 * which pops a page if it can and otherwise requests a close. The actions run as coroutines whose
 * failures are logged, so neither path waits for them.
 */
#include "manager/window_shortcuts.h"

#include "base/common_print.h"
#include "providers/actions/system_action.h"
#include "providers/seams/navigation.h"
#include "providers/seams/root_navigator.h"
#include "providers/state/navigation.h"
#include "state/provider_scope.h"
#include "ui/navigator/navigator.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QQmlEngine>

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
        // The repeat is then treated as an ordinary key and passed on.
        return false;
    }
    // The modifiers must equal Ctrl exactly, so Ctrl+Shift+Q does not pass this second test.
    return key.matches(QKeySequence::Quit) || (key.key() == Qt::Key_Q && key.modifiers() == Qt::ControlModifier);
}

QCoro::Task<bool> answerHomeBack(QPointer<HomeBackScopeContainer> scope)
{
    // The pointer is null if the scope has been destroyed; without a scope or container the answer
    // is false and nothing is popped.
    ProviderContainer *const container = scope ? ProviderScope::of(qmlEngine(scope.data())) : nullptr;
    if (container == nullptr) {
        co_return false;
    }
    co_return HomeBackScopeContainer::onPop(*container, scope.data());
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
    // The guarded pointer turns null if the window was destroyed first, leaving nothing to remove.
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
    // Sending the event below runs this filter again; the flag lets that second pass fall through
    // to the items instead of recursing without end.
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !deliveringEscape_) {
        // The focused item (a field, a popup, a sheet's page) takes Escape
        // first; only an Escape nobody took is the window's back request.
        deliveringEscape_ = true;
        // Key events start out accepted, so this is cleared first; accepted afterwards means that
        // something took the key.
        event->ignore();
        QCoreApplication::sendEvent(watched, event);
        deliveringEscape_ = false;
        if (!event->isAccepted()) {
            if (RootNavigator *const navigator = container_->read(rootNavigatorProvider)) {
                navigator->maybePop();
            }
        }
        // The event has already been delivered by hand, and returning false would deliver it
        // twice.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

HomeBackScopeContainer::HomeBackScopeContainer(QQuickItem *parent)
    : CommonPopScope(parent)
{
    setHandler([this] { return answerHomeBack(QPointer<HomeBackScopeContainer>(this)); });
}

bool HomeBackScopeContainer::onPop(ProviderContainer &container, const QQuickItem *request)
{
    const QQuickItem *context = request;
    if (const std::shared_ptr<const Navigation> navigation = container.read(navigationProvider)) {
        const auto *page = qobject_cast<const QQuickItem *>(navigation->pageOf(container.read(shownPageLabelProvider)));
        // A page that is in no window is passed over, and the request's own item stays the
        // starting point.
        if (page != nullptr && page->window() != nullptr) {
            context = page;
        }
    }
    // When a navigator is found but cannot pop, the root navigator is not asked; control goes on
    // to the close.
    if (Navigator *const navigator = context != nullptr ? Navigator::of(context) : nullptr) {
        if (navigator->canPop()) {
            navigator->pop();
            return false;
        }
    } else if (RootNavigator *const root = container.read(rootNavigatorProvider); root != nullptr && root->canPop()) {
        root->pop();
        return false;
    }
    (void)closeLogged(container.notifier(systemActionProvider).handleClose());
    // Popping or closing has been started here, so the caller has nothing left to pop.
    return false;
}

} // namespace tovrin
