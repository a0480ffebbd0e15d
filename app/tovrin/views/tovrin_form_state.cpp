/*
 * Holds the request cycle that forms share: the container they read from, the busy flag, the
 * banner's text and a common ending for a request. finishRequest() reports either the failure's
 * text or succeeded(), and clears the busy flag last. The setters signal only real changes.
 */
#include "tovrin/views/tovrin_form_state.h"

#include "state/provider_scope.h"
#include "tovrin/views/tovrin_kit.h"

#include <QQmlEngine>
#include <QtQml/qqml.h>

#include <exception>
#include <utility>

namespace tovrin {

TovrinFormState::TovrinFormState(QObject *parent)
    : QObject(parent)
{
}

void TovrinFormState::attach(ProviderContainer &container)
{
    container_ = &container;
}

void TovrinFormState::componentComplete()
{
    // A container attached before completion wins over the engine's.
    if (container_ != nullptr) {
        return;
    }
    if (ProviderContainer *found = ProviderScope::of(qmlEngine(this))) {
        attach(*found);
    } else {
        qWarning("%s: no ProviderScope on the engine", metaObject()->className());
    }
}

TovrinClient TovrinFormState::client() const
{
    // Without a container this is a default client, so callers test its api pointer before use, as
    // the password reset does.
    return container_ != nullptr ? container_->read(tovrinClientProvider) : TovrinClient{};
}

QPointer<QObject> TovrinFormState::noticeView()
{
    return parent() != nullptr ? parent() : this;
}

QCoro::Task<> TovrinFormState::finishRequest(QPointer<TovrinFormState> self, QCoro::Task<void> request)
{
    std::exception_ptr failure;
    try {
        co_await std::move(request);
    } catch (...) {
        // The failure is carried out of the handler because the form may be gone and must be
        // checked first.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        self->setErrorMessage(TovrinKit::errorText(failure));
    } else {
        Q_EMIT self->succeeded();
    }
    // The success may have closed the page already.
    if (self) {
        self->setBusy(false);
    }
}

void TovrinFormState::setBusy(bool value)
{
    if (busy_ != value) {
        busy_ = value;
        Q_EMIT busyChanged();
    }
}

void TovrinFormState::setErrorMessage(const QString &text)
{
    if (errorMessage_ != text) {
        errorMessage_ = text;
        Q_EMIT errorMessageChanged();
    }
}

} // namespace tovrin
