/*
 * Opens the sign-in, registration, password-reset and route-selection pages for C++ and for QML,
 * whose calls take a callback where there is a result to wait for. Each page comes from a QML
 * component held by the engine of the `context` item, and the value a sheet closes with is turned
 * into true, false or none in one place. Pages can vanish while a coroutine or callback waits, so
 * items, components and engines that are needed later are held in QPointers and tested again.
 */
#include "tovrin/views/tovrin_sign_in_entry.h"

#include "state/provider_scope.h"
#include "tovrin/state/tovrin_state.h"
#include "tovrin/views/texts/tovrin_texts.h"
#include "tovrin/views/tovrin_kit.h"
#include "ui/dialog/kit_dialog_host.h"
#include "ui/navigator/base_navigator.h"
#include "ui/sheet/sheet_entry.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>
#include <QtQml/qqml.h>

#include <utility>

namespace tovrin {

namespace {

const QString kSignInModule = QStringLiteral("qrc:/qt/qml/Tovrin/ServiceScreens/");
/// What the route dialog closes with for "Auto select".
const QString kSignInAutoSelect = QStringLiteral("auto");

// One component per page and engine, kept by the engine: a sheet's page
// is made from it for as long as the sheet is open.
QQmlComponent *signInPageComponent(QQuickItem *context, const QString &name)
{
    QQmlEngine *engine = context != nullptr ? qmlEngine(context) : nullptr;
    if (engine == nullptr) {
        qWarning("TovrinSignIn: %s needs an item made by QML", qPrintable(name));
        return nullptr;
    }
    // The key becomes the component's object name, "tovrinSignIn:TovrinLoginPage" for the login
    // page; a second opening finds that child of the engine instead of loading the file again.
    const QString key = QStringLiteral("tovrinSignIn:") + name;
    if (auto *kept = engine->findChild<QQmlComponent *>(key, Qt::FindDirectChildrenOnly)) {
        return kept;
    }
    auto *component = new QQmlComponent(engine, QUrl(kSignInModule + name + QStringLiteral(".qml")), engine);
    component->setObjectName(key);
    if (component->isError()) {
        qWarning("TovrinSignIn: %s: %s", qPrintable(name), qPrintable(component->errorString()));
    }
    return component;
}

// An invalid or null value means the sheet was dismissed and gives none; a sheet closed with false
// still gives false.
std::optional<bool> signInSheetAnswer(const QVariant &result)
{
    if (!result.isValid() || result.isNull()) {
        return std::nullopt;
    }
    return result.toBool();
}

RouteResult openSignInSheet(QQuickItem *context, const QString &page)
{
    return openSheetEntry(SheetEntry::showFormSheet, context, PageSpec{signInPageComponent(context, page), {}});
}

void answerSignInSheet(const RouteResult &result, QQuickItem *context, const QJSValue &done)
{
    QPointer<QQmlEngine> engine = context != nullptr ? qmlEngine(context) : nullptr;
    // Without a callable `done` or an engine nothing waits for the result; the sheet itself has
    // been opened by then.
    if (!done.isCallable() || !engine) {
        return;
    }
    // The callback may run long after this returns, so the engine is tested again: a QJSValue
    // can't be called once its engine is gone.
    result.whenComplete([done, engine](const QVariant &value) mutable {
        if (!engine) {
            return;
        }
        const std::optional<bool> answer = signInSheetAnswer(value);
        done.call({answer ? QJSValue(*answer) : QJSValue(QJSValue::UndefinedValue)});
    });
}

} // namespace

namespace {

// The arguments are taken by value because they must live in the coroutine's frame while the
// dialog is open. `done` is called without arguments whichever way the dialog was closed, after
// the refresh and its message if there was one.
QCoro::Task<> signInRunApiSelector(
    QPointer<QQuickItem> page, ProviderContainer *ref, QJSValue done, QPointer<QQmlEngine> engine)
{
    auto shown = showApiSelector(page.data(), *ref);
    co_await std::move(shown);
    if (engine && done.isCallable()) {
        done.call();
    }
}

} // namespace

QCoro::Task<std::optional<bool>> openLoginSheet(QQuickItem *context)
{
    const RouteResult result = openSignInSheet(context, QStringLiteral("TovrinLoginPage"));
    auto closed = result.wait();
    const QVariant value = co_await std::move(closed);
    co_return signInSheetAnswer(value);
}

QCoro::Task<std::optional<bool>> openRegisterSheet(QQuickItem *context)
{
    const RouteResult result = openSignInSheet(context, QStringLiteral("TovrinRegisterPage"));
    auto closed = result.wait();
    const QVariant value = co_await std::move(closed);
    co_return signInSheetAnswer(value);
}

void pushForgetPasswordPage(QQuickItem *context)
{
    BaseNavigator::push(context, PageSpec{signInPageComponent(context, QStringLiteral("TovrinForgetPasswordPage")), {}},
        [](const QVariant &) {});
}

QCoro::Task<void> showApiSelector(QQuickItem *context, ProviderContainer &ref)
{
    QPointer<QQuickItem> page = context;
    QPointer<QQmlComponent> component = signInPageComponent(context, QStringLiteral("TovrinApiSelector"));
    // The builder holds the component weakly and gives no content if it is gone or was never made.
    const RouteResult result = showFloatingDialog(context, [component](QQuickItem *parent) -> QQuickItem * {
        return component ? buildAlertContent(component, {}, parent) : nullptr;
    });
    auto closed = result.wait();
    const QVariant value = co_await std::move(closed);
    // An empty value is unequal to "auto" too, so it ends here without a refresh.
    if (value.toString() != kSignInAutoSelect) {
        co_return;
    }
    auto refresh = ref.notifier(tovrinRemoteConfigProvider).refresh();
    co_await std::move(refresh);
    // The refresh runs to its end even if the page has gone; only the message needs a page to be
    // shown on.
    if (!TovrinKit::mounted(QPointer<QObject>(page.data()))) {
        co_return;
    }
    // The refresh keeps a failure in its state instead of failing, and
    // keeps the current document when no source answered: neither may read
    // as a switch to the fastest route.
    const auto state = ref.read(tovrinRemoteConfigProvider);
    const TovrinConfig *config = ref.read(tovrinClientProvider).config;
    if (state.hasError()) {
        TovrinKit::showError(page, state.errorPointer());
    } else if (config != nullptr && !config->lastFetchAdopted()) {
        TovrinKit::showError(page, TovrinApi::noRouteText());
    } else {
        TovrinKit::showSuccess(page, TovrinTexts::switchedFastest());
    }
}

void TovrinSignInQml::openLoginSheet(QQuickItem *context, const QJSValue &done)
{
    answerSignInSheet(openSignInSheet(context, QStringLiteral("TovrinLoginPage")), context, done);
}

void TovrinSignInQml::openRegisterSheet(QQuickItem *context, const QJSValue &done)
{
    answerSignInSheet(openSignInSheet(context, QStringLiteral("TovrinRegisterPage")), context, done);
}

void TovrinSignInQml::openForgetPassword(QQuickItem *context)
{
    pushForgetPasswordPage(context);
}

void TovrinSignInQml::showApiSelector(QQuickItem *context, const QJSValue &done)
{
    ProviderContainer *container = context != nullptr ? ProviderScope::of(qmlEngine(context)) : nullptr;
    // Ends without opening the dialog or calling `done`.
    if (container == nullptr) {
        qWarning("TovrinSignIn.showApiSelector: no ProviderScope on the engine");
        return;
    }
    QPointer<QQmlEngine> engine = qmlEngine(context);
    (void)signInRunApiSelector(context, container, done, engine);
}

} // namespace tovrin
