#pragma once

#include "tovrin/state/tovrin_qml.h"
#include "tovrin/tovrin_models.h"

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQmlIntegration/qqmlintegration.h>

#include <cstdint>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

/// Whole days from now to the expiry, the fraction dropped: 0 on the last day.
[[nodiscard]] std::int64_t subscriptionDaysLeft(std::int64_t expiredAtSeconds, std::int64_t nowMilliseconds);

/// `_validityText`: "No expiry" for a lifetime plan, "Expired, please renew"
/// once past, else "Expires <date> · <n> days left".
[[nodiscard]] QString subscriptionValidityText(const SubscribeInfo &info, std::int64_t nowMilliseconds);

/// Whether the traffic used is shown in the warning colour: strictly above 90 %.
[[nodiscard]] bool usageWarns(const SubscribeInfo &info);

/// "Used 4.5GB / 100GB".
[[nodiscard]] QString usedTrafficText(const SubscribeInfo &info);

/// The avatar's letter: the e-mail's first character in upper case, "?"
/// for an empty e-mail.
[[nodiscard]] QString avatarLetterOf(const QString &email);

/// @brief What the account page does besides showing the watched states,
/// the QML singleton TovrinAccount: the texts of the subscription card,
/// pull-to-refresh and the confirmed log-out.
class TovrinAccountQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TovrinAccount)
    QML_SINGLETON

public:
    explicit TovrinAccountQml(ProviderContainer *container, QObject *parent = nullptr);
    static TovrinAccountQml *create(QQmlEngine *qmlEngine, QJSEngine *engine);

    /// The texts of a subscribeInfo, against the clock when called, in the
    /// language loaded now.
    Q_INVOKABLE QString validityText(const QVariant &info) const;
    Q_INVOKABLE QString usedText(const QVariant &info) const;
    Q_INVOKABLE bool warns(const QVariant &info) const;
    Q_INVOKABLE bool expired(const QVariant &info) const;
    Q_INVOKABLE QString avatarLetter(const QString &email) const;
    /// The application's version.
    Q_INVOKABLE QString version() const;

    /// `_refresh`: the user, then the subscription. A failure ends it
    /// quietly: the page shows no message for it, and an expired sign-in
    /// has already turned the page into the welcome.
    Q_INVOKABLE tovrin::TovrinOperation *refresh();
    /// `_logout`: after a destructive confirmation, signs out, removes the
    /// managed profile and unwinds the navigation to its first page.
    Q_INVOKABLE void logout(QQuickItem *context);

private:
    ProviderContainer *container_ = nullptr;
};

} // namespace tovrin
