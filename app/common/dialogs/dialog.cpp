/*
 * Lets code without a view of its own show message boxes, input prompts and notifications through
 * the installed host. The message box and the key prompt both go through showCommonDialog, which
 * takes its place in the view tree from context() unless the caller names one, and waits for the
 * value the content pops. A link passes through a confirmation, a check that it is a web address,
 * and then the opener; a refusal by the desktop ends in a notification with a copy button. Dialogs
 * throw while no host or root navigator exists, whereas notifications are quietly dropped.
 */
#include "common/dialogs/dialog.h"

#include "base/argument_error.h"
#include "base/common_print.h"
#include "common/dialogs/desktop_url_opener.h"
#include "l10n/app_localizations.h"

#include <QClipboard>
#include <QGuiApplication>

#include <stdexcept>

namespace tovrin {
namespace {

// Deeper nesting than this means the host reports a cycle.
constexpr int kMaxRouteDepth = 64;

} // namespace

Dialogs &dialogsInstance()
{
    // Built on the first call, so the inline reference in the header can bind to it during static
    // initialization, whichever source file is initialized first.
    static Dialogs instance;
    return instance;
}

void Dialogs::setHost(std::shared_ptr<DialogHost> host)
{
    // A dialog already open keeps its old host through its own shared pointer; only later calls
    // see the new one.
    host_ = std::move(host);
}

void Dialogs::setUrlOpener(UrlOpener opener)
{
    urlOpener_ = std::move(opener);
}

DialogHost &Dialogs::requireHost() const
{
    // Throwing suits dialogs, since a caller waits for an answer that could not come. The notifier
    // methods test host_ themselves and return instead.
    if (!host_) {
        throw std::logic_error("no dialog host: dialogs need the root view");
    }
    return *host_;
}

DialogContext Dialogs::context() const
{
    DialogHost &host = requireHost();
    DialogContext element = host.primaryFocus();
    // Climbs from the focused element through the enclosing navigators. With focus in a page
    // nested inside a sheet, the first step finds a route that hosts no alerts and moves to its
    // navigator's element; the second finds the sheet and returns the element of the navigator
    // holding it. No focus, no route, a null navigator or 64 fruitless steps all lead to the root
    // navigator below.
    for (int depth = 0; element != nullptr && depth < kMaxRouteDepth; ++depth) {
        const auto route = host.routeOf(element);
        if (!route) {
            break;
        }
        if (route->hostsAlerts) {
            if (route->navigatorElement != nullptr) {
                return route->navigatorElement;
            }
            break;
        }
        element = route->navigatorElement;
    }
    DialogContext root = host.rootNavigatorContext();
    if (root == nullptr) {
        throw std::logic_error("no root navigator: dialogs need the root view");
    }
    return root;
}

QCoro::Task<std::optional<QVariant>> Dialogs::showCommonDialog(
    DialogContent content, DialogContext context, std::optional<bool> dismissible)
{
    DialogHost &host = requireHost();
    // Settled before the dialog opens, while the focus still shows where the user was.
    DialogContext target = context != nullptr ? context : this->context();
    // Keep the host alive while the dialog is open, even if it is replaced.
    const std::shared_ptr<DialogHost> keep = host_;
    co_return co_await host.showFloatingDialog(std::move(content), target, dismissible.value_or(true));
}

QCoro::Task<std::optional<bool>> Dialogs::showMessage(QString message, MessageOptions options)
{
    const AppLocalizations &l10n = currentAppLocalizations();
    CommonDialogContent content;
    content.title = options.title.value_or(l10n.tip());
    content.message = std::move(message);
    if (options.cancelable) {
        // Each action carries the value the dialog pops, so these booleans are what the conversion
        // at the end reads back.
        content.actions.append(DialogAction{options.cancelText.value_or(l10n.cancel()), false});
    }
    content.actions.append(DialogAction{options.confirmText.value_or(l10n.confirm()), true});
    content.destructive = options.destructive;
    content.isForm = false;
    content.emphasis = std::move(options.emphasis);
    content.trailing = std::move(options.trailing);
    const auto result = co_await showCommonDialog(std::move(content), nullptr, options.dismissible);
    // No result and an invalid QVariant both count as dismissed. Without this test toBool() would
    // turn an invalid value into false, which callers read as cancelled.
    if (!result || !result->isValid()) {
        co_return std::nullopt;
    }
    co_return result->toBool();
}

void Dialogs::showNotifier(const QString &text, MessageLevel level, const std::optional<NotifierAction> &action)
{
    if (!host_) {
        return;
    }
    DialogContext root = host_->rootNavigatorContext();
    if (root == nullptr) {
        return;
    }
    host_->showNotifier(root, text, level, action);
}

void Dialogs::withdrawNotifier(const QString &text, MessageLevel level)
{
    if (!host_) {
        return;
    }
    if (DialogContext root = host_->rootNavigatorContext()) {
        host_->withdrawNotifier(root, text, level);
    }
}

QCoro::Task<LinkOpening> Dialogs::openUrl(QString url)
{
    const AppLocalizations &l10n = currentAppLocalizations();
    MessageOptions options;
    options.title = l10n.externalLink();
    options.confirmText = l10n.go();
    const auto answer = co_await showMessage(url, options);
    // The answer is optional: cancelled (false) and dismissed (none) both differ from true and
    // count as declined.
    if (answer != true) {
        co_return LinkOpening::declined;
    }
    // Only web links reach the browser: other schemes (file:, custom
    // handlers) could start programs.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // A host is required too, because a text can have the right scheme and still name no server.
    // The check follows the user's yes, so a declined text never throws.
    if (!parsed.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        || parsed.host().isEmpty()) {
        throw ArgumentError(QStringLiteral("Invalid URL: ") + url, QStringLiteral("url"));
    }
    // A replacement opener returns nothing, so its links are reported as opened without a verdict.
    if (urlOpener_) {
        urlOpener_(parsed);
        co_return LinkOpening::opened;
    }
    auto opening = openUrlOnDesktop(parsed);
    const UrlOpenResult result = co_await opening;
    if (result.opened) {
        co_return LinkOpening::opened;
    }
    reportUnopenedLink(url, parsed, result.reason);
    co_return LinkOpening::failed;
}

void Dialogs::reportUnopenedLink(const QString &url, const QUrl &parsed, const QString &reason)
{
    // The log keeps the reason without the link, which may carry a token.
    QString logged = reason;
    // The reason may quote the link as handed over or as the user gave it. The two differ when a
    // character such as "ü" becomes "%C3%BC", so both forms are blanked.
    logged.replace(parsed.toString(QUrl::FullyEncoded), QStringLiteral("<link>"))
        .replace(url, QStringLiteral("<link>"));
    commonPrint.log(QStringLiteral("A link did not open: ") + logged);
    // In the language shown now: the opener may have taken a while.
    const AppLocalizations &l10n = currentAppLocalizations();
    // The button can be pressed long after this method returns, so the link is captured by value.
    // It also captures this, so the object must outlive the notification, as the process-wide
    // instance does.
    NotifierAction copy{l10n.copyLink(), [this, url] {
                            QGuiApplication::clipboard()->setText(url);
                            showNotifier(currentAppLocalizations().linkCopied(), MessageLevel::success);
                        }};
    showNotifier(l10n.linkNotOpened(reason), MessageLevel::error, copy);
}

QCoro::Task<std::optional<QString>> Dialogs::showAgeSecretKeyInput()
{
    const AppLocalizations &l10n = currentAppLocalizations();
    InputDialogContent content;
    content.title = l10n.ageEncryptedProfile();
    content.value = QString();
    content.hintText = l10n.ageSecretKey();
    content.isSecret = true;
    // Runs while the dialog is open, so it fetches the texts anew instead of holding the reference
    // taken above. Three spaces trim to nothing and give the error text; a key with spaces around
    // it passes and is returned with them.
    content.validator = [](const QString &value) -> std::optional<QString> {
        if (value.trimmed().isEmpty()) {
            const AppLocalizations &texts = currentAppLocalizations();
            return texts.emptyTip(texts.ageSecretKey());
        }
        return std::nullopt;
    };
    const auto result = co_await showCommonDialog(std::move(content));
    if (!result || !result->isValid()) {
        co_return std::nullopt;
    }
    co_return result->toString();
}

} // namespace tovrin
