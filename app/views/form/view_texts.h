/*
 * Declares a QML singleton whose read-only properties each pair a getter with one shared changed
 * signal. QML obtains the object through create, reads a text through its getter and reads it
 * again when changed fires. The object holds no text of its own, so a getter's result depends on
 * the catalogue in force at the time of the call.
 */
#pragma once

// @brief The catalogue's texts that the settings screens' QML shows, as
// typed properties that follow a change of language.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

// A new text needs a property, a getter declaration and a definition in the source file. Without
// the NOTIFY part, a binding would not be evaluated again after a language change.
class ViewTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString save READ save NOTIFY changed)
    Q_PROPERTY(QString cancel READ cancel NOTIFY changed)
    Q_PROPERTY(QString confirm READ confirm NOTIFY changed)
    Q_PROPERTY(QString add READ add NOTIFY changed)
    Q_PROPERTY(QString remove READ remove NOTIFY changed)
    Q_PROPERTY(QString initFailed READ initFailed NOTIFY changed)
    Q_PROPERTY(QString initFailedTip READ initFailedTip NOTIFY changed)
    Q_PROPERTY(QString errorDetails READ errorDetails NOTIFY changed)
    Q_PROPERTY(QString stackTrace READ stackTrace NOTIFY changed)
    Q_PROPERTY(QString clearData READ clearData NOTIFY changed)
    Q_PROPERTY(QString clearDataAndExitTip READ clearDataAndExitTip NOTIFY changed)
    Q_PROPERTY(QString copy READ copy NOTIFY changed)
    Q_PROPERTY(QString exit READ exit NOTIFY changed)
    Q_PROPERTY(QString noData READ noData NOTIFY changed)
    Q_PROPERTY(QString deleteLabel READ deleteLabel NOTIFY changed)
    Q_PROPERTY(QString selectAll READ selectAll NOTIFY changed)
    Q_PROPERTY(QString reset READ reset NOTIFY changed)
    Q_PROPERTY(QString key READ key NOTIFY changed)
    Q_PROPERTY(QString value READ value NOTIFY changed)
    Q_PROPERTY(QString required READ required NOTIFY changed)

public:
    // QML's singleton registration looks for a static function with this name and signature; both
    // parameters go unused because the object is shared between engines.
    static ViewTexts *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] QString save() const;
    [[nodiscard]] QString cancel() const;
    [[nodiscard]] QString confirm() const;
    [[nodiscard]] QString add() const;
    [[nodiscard]] QString remove() const;
    [[nodiscard]] QString initFailed() const;
    [[nodiscard]] QString initFailedTip() const;
    [[nodiscard]] QString errorDetails() const;
    [[nodiscard]] QString stackTrace() const;
    [[nodiscard]] QString clearData() const;
    [[nodiscard]] QString clearDataAndExitTip() const;
    [[nodiscard]] QString copy() const;
    [[nodiscard]] QString exit() const;
    [[nodiscard]] QString noData() const;
    [[nodiscard]] QString deleteLabel() const;
    [[nodiscard]] QString selectAll() const;
    [[nodiscard]] QString reset() const;
    [[nodiscard]] QString key() const;
    [[nodiscard]] QString value() const;
    [[nodiscard]] QString required() const;

signals:
    void changed();

private:
    // Private, so the type is not default-constructible from outside and QML has to go through
    // create.
    ViewTexts();
};

} // namespace tovrin
