#pragma once

#include "state/provider_container.h"

#include <QObject>
#include <QVariant>
#include <QtQmlIntegration/qqmlintegration.h>

#include <functional>
#include <type_traits>
#include <utility>

namespace tovrin {

/// @brief Lets a QML view watch a provider: the provider's value as the
/// property `value`, with `valueChanged` whenever the provider changes.
///
/// The adapter listens for as long as it lives, so it keeps an auto-dispose
/// provider alive too. Values reach QML through QVariant::fromValue unless a
/// conversion is given (a record usually as its QML value type, an
/// asynchronous state as a QmlAsyncValue).
class ProviderValue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screens' entry points")
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)

public:
    template <typename P>
    static ProviderValue *create(ProviderContainer &container, const P &provider, QObject *parent = nullptr)
    {
        return create(
            container, provider, [](const auto &value) { return QVariant::fromValue(value); }, parent);
    }

    template <typename P, typename Convert>
    requires(!std::is_convertible_v<Convert, QObject *>) static ProviderValue *create(
        ProviderContainer &container, const P &provider, Convert convert, QObject *parent = nullptr)
    {
        auto *adapter = new ProviderValue(parent);
        ListenOptions options;
        options.fireImmediately = true;
        adapter->subscription_ = container.listen(
            provider, [adapter, convert = std::move(convert)](const auto &next) { adapter->setValue(convert(next)); },
            std::move(options));
        return adapter;
    }

    [[nodiscard]] QVariant value() const { return value_; }

signals:
    void valueChanged();

private:
    explicit ProviderValue(QObject *parent)
        : QObject(parent)
    {
    }
    void setValue(QVariant value);

    QVariant value_;
    ProviderSubscription subscription_;
};

} // namespace tovrin
