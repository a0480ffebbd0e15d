#pragma once

#include "tovrin/tovrin_models.h"
#include "tovrin/views/tovrin_account_form_state.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

namespace tovrin {

/// @brief The state of `TovrinRegisterPage`: the form's fields with the
/// invite code, the running registration, the banner's message and the
/// service's registration settings (`guestConfig`), loaded once when the
/// page starts. Until they arrive (or when they failed) there is no code
/// field, the invite code is optional and there is no terms link.
class TovrinRegisterPageState : public tovrin::TovrinAccountFormState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString inviteCode READ inviteCode WRITE setInviteCode NOTIFY fieldsChanged)
    Q_PROPERTY(bool guestConfigLoaded READ guestConfigLoaded NOTIFY guestConfigChanged)
    Q_PROPERTY(bool emailVerify READ emailVerify NOTIFY guestConfigChanged)
    Q_PROPERTY(bool inviteForce READ inviteForce NOTIFY guestConfigChanged)
    /// The terms' address; empty for none.
    Q_PROPERTY(QString tosUrl READ tosUrl NOTIFY guestConfigChanged)

public:
    explicit TovrinRegisterPageState(QObject *parent = nullptr);

    void attach(ProviderContainer &container) override;

    [[nodiscard]] const QString &inviteCode() const { return form_.inviteCode; }
    void setInviteCode(const QString &text) { setField(form_.inviteCode, text); }
    [[nodiscard]] const std::optional<GuestConfig> &guestConfig() const { return guestConfig_; }
    [[nodiscard]] bool guestConfigLoaded() const { return guestConfig_.has_value(); }
    [[nodiscard]] bool emailVerify() const { return guestConfig_ && guestConfig_->isEmailVerify; }
    [[nodiscard]] bool inviteForce() const { return guestConfig_ && guestConfig_->isInviteForce; }
    [[nodiscard]] QString tosUrl() const;

    /// `_handleRegister`: checks the form (a message goes to the banner and
    /// nothing is sent), then registers and signs in. Ignored while one runs.
    Q_INVOKABLE void submit();
    /// Opens the terms through the dialogs' link opener, which asks first.
    Q_INVOKABLE void openTerms();

Q_SIGNALS:
    void guestConfigChanged();

protected:
    [[nodiscard]] std::optional<QString> checkCodeEmail(const QString &email) const override;
    [[nodiscard]] QString codeSentText() const override;

private:
    static QCoro::Task<> loadGuestConfig(QPointer<TovrinRegisterPageState> self, ProviderContainer *container);

    std::optional<GuestConfig> guestConfig_;
};

} // namespace tovrin
