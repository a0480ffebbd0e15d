#pragma once

#include <QColor>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

/// @brief The kit's text and notification functions for QML: the singleton
/// TovrinKit (`TovrinKit.formatMoney(250)`). Values from the service arrive
/// as numbers; an absent one as undefined or null.
class TovrinKitQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TovrinKit)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString errorText(const QString &text);
    Q_INVOKABLE static QString plainText(const QVariant &html);
    Q_INVOKABLE static QString formatDate(const QVariant &epochSeconds);
    Q_INVOKABLE static QString formatDateTime(const QVariant &epochSeconds);
    Q_INVOKABLE static QString formatMoney(qint64 cents);
    Q_INVOKABLE static QString formatTraffic(qint64 bytes);
    Q_INVOKABLE static void showError(QObject *view, const QString &text);
    Q_INVOKABLE static void showSuccess(QObject *view, const QString &text);
    Q_INVOKABLE static QColor tovrinWellColor(QQuickItem *view);
    /// Whether the image decodes: a view shows its fallback instead of an
    /// image that would only log a failure.
    Q_INVOKABLE static bool imageLoads(const QUrl &source);
};

} // namespace tovrin
