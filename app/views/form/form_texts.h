#pragma once

// @brief The catalogue's texts that the form kit's QML shows, as typed
// properties that follow a change of language.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

class FormTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString save READ save NOTIFY changed)
    Q_PROPERTY(QString cancel READ cancel NOTIFY changed)
    Q_PROPERTY(QString confirm READ confirm NOTIFY changed)
    Q_PROPERTY(QString add READ add NOTIFY changed)
    Q_PROPERTY(QString remove READ remove NOTIFY changed)

public:
    static FormTexts *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] QString save() const;
    [[nodiscard]] QString cancel() const;
    [[nodiscard]] QString confirm() const;
    [[nodiscard]] QString add() const;
    [[nodiscard]] QString remove() const;

signals:
    void changed();

private:
    FormTexts();
};

} // namespace tovrin
