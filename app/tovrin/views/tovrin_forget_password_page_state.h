#pragma once

#include "tovrin/views/tovrin_account_form_state.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

namespace tovrin {

/// @brief The state of `TovrinForgetPasswordPage`: the e-mail, its code and
/// the new password twice, the running reset and the banner's message.
class TovrinForgetPasswordPageState : public tovrin::TovrinAccountFormState {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit TovrinForgetPasswordPageState(QObject *parent = nullptr);

    /// `_handleReset`: checks the form (a message goes to the banner), then
    /// asks the service to set the new password. Only a yes closes the
    /// page; a no keeps it, with its fields, and says so in the banner.
    Q_INVOKABLE void submit();

protected:
    [[nodiscard]] std::optional<QString> checkCodeEmail(const QString &email) const override;
    [[nodiscard]] QString codeSentText() const override;

private:
    static QCoro::Task<> finishReset(QPointer<TovrinForgetPasswordPageState> self, QCoro::Task<bool> reset);
};

} // namespace tovrin
