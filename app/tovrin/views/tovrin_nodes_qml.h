#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

/// @brief How a node's name reads, for QML: the singleton TovrinNodes
/// (`TovrinNodes.countryCodeOf(name)`). A missing name or delay arrives as
/// undefined or null.
class TovrinNodesQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TovrinNodes)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString displayNodeName(const QString &name);
    /// The two-letter code, or the empty text without one.
    Q_INVOKABLE static QString countryCodeOf(const QVariant &name);
    Q_INVOKABLE static QColor countryBadgeColor(const QVariant &name, const QColor &primary);
    Q_INVOKABLE static QString delayText(const QVariant &delay);
    Q_INVOKABLE static QColor delayColor(const QVariant &delay);
};

} // namespace tovrin
