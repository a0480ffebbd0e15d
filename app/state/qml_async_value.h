#pragma once

#include "state/async_value.h"

#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <utility>

namespace tovrin {

/// @brief An asynchronous value as QML reads it: `status` (compare it with
/// AsyncValue.Loading, AsyncValue.Data or AsyncValue.Error), `value` (the
/// value loaded, kept while reloading and after a failure; undefined for
/// none), `error` (the failure's text) and `authError` (whether the failure
/// asks the user to sign in again).
class QmlAsyncValue {
    Q_GADGET
    QML_VALUE_TYPE(asyncValue)
    Q_PROPERTY(Status status MEMBER status)
    Q_PROPERTY(QVariant value MEMBER value)
    Q_PROPERTY(QString error MEMBER error)
    Q_PROPERTY(bool authError MEMBER authError)

public:
    enum Status { Loading, Data, Error };
    Q_ENUM(Status)

    /// How a failure reads on screen.
    struct ShownError {
        QString text;
        bool authError = false;
    };

    Status status = Loading;
    QVariant value;
    QString error;
    bool authError = false;

    bool operator==(const QmlAsyncValue &) const = default;

    /// `convert` turns the value into what QML reads; `describe` turns a
    /// failure into a ShownError.
    template <typename T, typename Convert, typename Describe>
    [[nodiscard]] static QmlAsyncValue from(const AsyncValue<T> &state, Convert convert, Describe describe)
    {
        QmlAsyncValue shown;
        shown.status = state.isLoading() ? Loading : state.hasError() ? Error : Data;
        if (state.hasValue()) {
            shown.value = convert(*state.value());
        }
        if (state.hasError()) {
            ShownError failure = describe(state.errorPointer());
            shown.error = std::move(failure.text);
            shown.authError = failure.authError;
        }
        return shown;
    }
};

/// The enumeration of QmlAsyncValue under the name QML compares with.
namespace QmlAsyncValueStatus {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(tovrin::QmlAsyncValue)
QML_NAMED_ELEMENT(AsyncValue)
} // namespace QmlAsyncValueStatus

} // namespace tovrin
