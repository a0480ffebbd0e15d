/*
 * Declares a QML singleton whose properties are read-only texts, each backed by a getter that
 * returns a string by value. The properties share one change signal, so a language change
 * refreshes them together and no text is tracked separately. C++ and QML reach the same object,
 * the first through the instance accessor and the second through the factory.
 */
#pragma once

// (Not named ui_*.h: AUTOUIC takes such includes for generated forms.)

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

/// @brief The kit's own texts for QML (`UiLocalizations.search`), read
/// through AppUiLocalizations so they follow the current language.
class UiLocalizations : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString back READ back NOTIFY changed)
    Q_PROPERTY(QString cancel READ cancel NOTIFY changed)
    Q_PROPERTY(QString clearSearch READ clearSearch NOTIFY changed)
    Q_PROPERTY(QString close READ close NOTIFY changed)
    Q_PROPERTY(QString hidePassword READ hidePassword NOTIFY changed)
    Q_PROPERTY(QString more READ more NOTIFY changed)
    Q_PROPERTY(QString noSearchResults READ noSearchResults NOTIFY changed)
    Q_PROPERTY(QString reset READ reset NOTIFY changed)
    Q_PROPERTY(QString search READ search NOTIFY changed)
    Q_PROPERTY(QString showPassword READ showPassword NOTIFY changed)
    Q_PROPERTY(QString sort READ sort NOTIFY changed)
    Q_PROPERTY(QString submit READ submit NOTIFY changed)

public:
    static UiLocalizations &instance();
    // The QML engine calls this to obtain the singleton. The constructor is private, so it cannot
    // build one itself.
    static UiLocalizations *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] QString back() const;
    [[nodiscard]] QString cancel() const;
    [[nodiscard]] QString clearSearch() const;
    [[nodiscard]] QString close() const;
    [[nodiscard]] QString hidePassword() const;
    [[nodiscard]] QString more() const;
    [[nodiscard]] QString noSearchResults() const;
    [[nodiscard]] QString reset() const;
    [[nodiscard]] QString search() const;
    [[nodiscard]] QString showPassword() const;
    [[nodiscard]] QString sort() const;
    [[nodiscard]] QString submit() const;

signals:
    // A new text property must name this as its NOTIFY signal, or its bindings will not follow a
    // language change.
    void changed();

private:
    UiLocalizations();
};

} // namespace tovrin
