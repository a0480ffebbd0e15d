#pragma once

// @brief The catalogue's texts of the general settings' pages (ports, user
// agents, excluded Wi-Fi networks) for QML, following a change of language.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

class GeneralTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString port READ port NOTIFY changed)
    Q_PROPERTY(QString userAgent READ userAgent NOTIFY changed)
    Q_PROPERTY(QString defaultText READ defaultText NOTIFY changed)
    Q_PROPERTY(QString edit READ edit NOTIFY changed)
    Q_PROPERTY(QString deleteLabel READ deleteLabel NOTIFY changed)
    Q_PROPERTY(QString onDemand READ onDemand NOTIFY changed)
    Q_PROPERTY(QString prerequisites READ prerequisites NOTIFY changed)
    Q_PROPERTY(QString locationPermission READ locationPermission NOTIFY changed)
    Q_PROPERTY(QString locationPermissionDesc READ locationPermissionDesc NOTIFY changed)
    Q_PROPERTY(QString excludeSsids READ excludeSsids NOTIFY changed)
    Q_PROPERTY(QString excludeSsidsDesc READ excludeSsidsDesc NOTIFY changed)
    Q_PROPERTY(QString ssidsEmpty READ ssidsEmpty NOTIFY changed)
    Q_PROPERTY(QString authorized READ authorized NOTIFY changed)
    Q_PROPERTY(QString tapToAuthorize READ tapToAuthorize NOTIFY changed)
    Q_PROPERTY(QString required READ required NOTIFY changed)
    Q_PROPERTY(QString reset READ reset NOTIFY changed)
    Q_PROPERTY(QString selectAll READ selectAll NOTIFY changed)

public:
    static GeneralTexts *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] QString port() const;
    [[nodiscard]] QString userAgent() const;
    [[nodiscard]] QString defaultText() const;
    [[nodiscard]] QString edit() const;
    [[nodiscard]] QString deleteLabel() const;
    [[nodiscard]] QString onDemand() const;
    [[nodiscard]] QString prerequisites() const;
    [[nodiscard]] QString locationPermission() const;
    [[nodiscard]] QString locationPermissionDesc() const;
    [[nodiscard]] QString excludeSsids() const;
    [[nodiscard]] QString excludeSsidsDesc() const;
    [[nodiscard]] QString ssidsEmpty() const;
    [[nodiscard]] QString authorized() const;
    [[nodiscard]] QString tapToAuthorize() const;
    [[nodiscard]] QString required() const;
    [[nodiscard]] QString reset() const;
    [[nodiscard]] QString selectAll() const;

signals:
    void changed();

private:
    GeneralTexts();
};

} // namespace tovrin
