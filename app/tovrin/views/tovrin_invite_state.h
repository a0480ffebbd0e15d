#pragma once

#include "state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <cstdint>
#include <optional>

namespace tovrin {

/// `_inviteLink`: the registration link of an invite code on the site
/// address (trimmed, one final "/" dropped), else on the active API base;
/// the code alone when neither is known.
[[nodiscard]] QString inviteLink(
    const QString &code, const std::optional<QString> &siteAddress, const QString &apiBase);

/// The line under an invite code: its visits and the day it was made.
[[nodiscard]] QString inviteCodeSubtitle(std::int64_t visits, std::int64_t createdAt);

/// @brief The state of the referral page `TovrinInvitePage`: copying a
/// code's link and creating a code. The figures and codes themselves come
/// from the invite value the page watches.
class TovrinInvitePageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    /// The page, for its notices.
    Q_PROPERTY(QObject *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(bool generating READ generating NOTIFY generatingChanged)

public:
    explicit TovrinInvitePageState(QObject *parent = nullptr);
    ~TovrinInvitePageState() override;

    void attach(ProviderContainer &container);

    [[nodiscard]] QObject *view() const { return view_; }
    void setView(QObject *view);
    [[nodiscard]] bool generating() const { return generating_; }

    /// The link of a code with the site address the guest settings hold now.
    [[nodiscard]] Q_INVOKABLE QString linkOf(const QString &code) const;
    /// Puts the code's link on the clipboard; the notice follows once the
    /// clipboard holds it.
    Q_INVOKABLE void copyLink(const QString &code);
    /// `_generate`: asks the service for a new code; the list reloads only
    /// when the service made one.
    Q_INVOKABLE void generate();
    Q_INVOKABLE static QString subtitle(qint64 visits, qint64 createdAt);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void viewChanged();
    void generatingChanged();

private:
    static QCoro::Task<> runGenerate(QPointer<TovrinInvitePageState> self, ProviderContainer *container);
    void setGenerating(bool value);

    ProviderContainer *container_ = nullptr;
    QPointer<QObject> view_;
    bool generating_ = false;
};

} // namespace tovrin
