#pragma once

// @brief Dialogs and notifications for code without a view of its own.

#include "common/dialogs/dialog_host.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

struct MessageOptions {
    /// The tip title when not given.
    std::optional<QString> title;
    std::optional<QString> confirmText;
    std::optional<QString> cancelText;
    /// Without it only the confirm button is shown.
    bool cancelable = true;
    bool destructive = false;
    std::optional<bool> dismissible;
    /// A part after the message, underlined in the primary colour (a link
    /// the user is asked about), then `trailing`.
    QString emphasis;
    QString trailing;
};

/// What became of a link the user was asked about.
enum class LinkOpening {
    /// The user did not say "Go".
    declined,
    /// The desktop took it.
    opened,
    /// The desktop could not open it; the user has been told why, with a
    /// way to copy the link.
    failed,
};

/// Opens dialogs on the right navigator by itself: above the innermost alert
/// or sheet that has the focus, else on the root navigator. Holds no state
/// but the host it is given.
class Dialogs {
public:
    using UrlOpener = std::function<void(const QUrl &)>;

    /// The kit installs its host once the root view exists.
    void setHost(std::shared_ptr<DialogHost> host);
    [[nodiscard]] std::shared_ptr<DialogHost> host() const { return host_; }

    /// Replaces the desktop's URL opener (tests) with one that takes every
    /// link; an empty opener restores the desktop's.
    void setUrlOpener(UrlOpener opener);

    /// A message box: true when confirmed, false when cancelled, none when
    /// dismissed by a tap outside.
    QCoro::Task<std::optional<bool>> showMessage(QString message, MessageOptions options = {});

    /// Shows the content as a floating alert on the context (else the
    /// dialog context) and completes with what it pops, or none.
    QCoro::Task<std::optional<QVariant>> showCommonDialog(
        DialogContent content, DialogContext context = nullptr, std::optional<bool> dismissible = std::nullopt);

    /// The element dialogs open on. Throws std::logic_error before the root
    /// view exists.
    [[nodiscard]] DialogContext context() const;

    /// An in-app notification; dropped silently before the root view exists.
    void showNotifier(const QString &text, MessageLevel level = MessageLevel::info,
        const std::optional<NotifierAction> &action = std::nullopt);

    /// Takes back an in-app notification of that text and level (a newer
    /// outcome made it untrue); nothing when none is shown or waiting.
    void withdrawNotifier(const QString &text, MessageLevel level);

    /// Asks before opening the link in the system's browser. When the
    /// desktop cannot open it, an error notice says why and offers to copy
    /// the link. After a yes, a text that is no web URL throws ArgumentError.
    QCoro::Task<LinkOpening> openUrl(QString url);

    /// Asks for the secret key of an age-encrypted profile: the text as
    /// entered (not trimmed), or none when dismissed.
    QCoro::Task<std::optional<QString>> showAgeSecretKeyInput();

private:
    [[nodiscard]] DialogHost &requireHost() const;
    void reportUnopenedLink(const QString &url, const QUrl &parsed, const QString &reason);

    std::shared_ptr<DialogHost> host_;
    UrlOpener urlOpener_;
};

/// The process-wide `dialogs`.
Dialogs &dialogsInstance();
inline Dialogs &dialogs = dialogsInstance();

} // namespace tovrin
