#pragma once

#include "state/provider_container.h"
#include "tovrin/state/tovrin_state.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

namespace tovrin {

/// @brief What every sign-in form of the service screens holds: whether a
/// request runs, the message of its banner, and the run's container, which
/// it finds through the engine's ProviderScope when QML completes it.
///
/// A form lives as long as its page; a request that ends after the form is
/// gone is dropped without a trace, so its results are applied only through
/// a QPointer to the form.
class TovrinFormState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ANONYMOUS
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    /// The banner's text; empty for none.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    explicit TovrinFormState(QObject *parent = nullptr);

    /// Works over `container` (QML passes the engine's on completion).
    virtual void attach(ProviderContainer &container);

    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] const QString &errorMessage() const { return errorMessage_; }

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void busyChanged();
    void errorMessageChanged();
    /// The form's request succeeded: a sheet closes with true, a page closes.
    void succeeded();

protected:
    void setBusy(bool value);
    void setErrorMessage(const QString &text);
    [[nodiscard]] ProviderContainer *container() const { return container_; }
    [[nodiscard]] TovrinClient client() const;
    /// What notices are shown on: the page holding the form.
    [[nodiscard]] QPointer<QObject> noticeView();
    /// Awaits the form's request: its failure's text goes to the banner,
    /// its success reports `succeeded`; then the form is no longer busy.
    /// Nothing is applied once the form is gone.
    static QCoro::Task<> finishRequest(QPointer<TovrinFormState> self, QCoro::Task<void> request);

private:
    ProviderContainer *container_ = nullptr;
    bool busy_ = false;
    QString errorMessage_;
};

} // namespace tovrin
