#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

/// @brief The search field's cap for QML: at most 128 characters may be
/// typed or pasted (UTF-16 units, a surrogate pair never split).
class SearchFieldLimit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)

public:
    static constexpr int searchMaxLength = 128;

    using QObject::QObject;
    [[nodiscard]] static int maxLength() { return searchMaxLength; }
    Q_INVOKABLE static QString format(const QString &text);
};

} // namespace tovrin
