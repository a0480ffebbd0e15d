/*
 * Declares the bridge between the translated texts and QML: a singleton type with read-only string
 * properties that share one change signal. QML obtains the object through create(), reads a
 * property through its getter and reads again when changed fires. The object has no data members,
 * so it holds no text that could go stale.
 */
#pragma once

// @brief The catalogue's texts of the advanced and network pages for QML,
// following a change of language.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

// A new text needs a getter and a property that names changed; without the NOTIFY part a binding
// would keep the old language.
class NetworkTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString advancedConfig READ advancedConfig NOTIFY changed)
    Q_PROPERTY(QString network READ network NOTIFY changed)
    /// The DNS page's row: the section's name in both languages.
    Q_PROPERTY(QString dns READ dns NOTIFY changed)
    Q_PROPERTY(QString addedRules READ addedRules NOTIFY changed)
    Q_PROPERTY(QString system READ system NOTIFY changed)
    Q_PROPERTY(QString systemProxy READ systemProxy NOTIFY changed)
    Q_PROPERTY(QString bypassDomain READ bypassDomain NOTIFY changed)
    Q_PROPERTY(QString bypassDomainDesc READ bypassDomainDesc NOTIFY changed)
    Q_PROPERTY(QString options READ options NOTIFY changed)
    Q_PROPERTY(QString tun READ tun NOTIFY changed)
    Q_PROPERTY(QString autoSetSystemDns READ autoSetSystemDns NOTIFY changed)
    Q_PROPERTY(QString stackMode READ stackMode NOTIFY changed)
    Q_PROPERTY(QString interfaceNameMode READ interfaceNameMode NOTIFY changed)
    Q_PROPERTY(QString interfaceName READ interfaceName NOTIFY changed)
    Q_PROPERTY(QString outbound READ outbound NOTIFY changed)
    Q_PROPERTY(QString disableKeepAlive READ disableKeepAlive NOTIFY changed)
    Q_PROPERTY(QString bypassPrivateRoute READ bypassPrivateRoute NOTIFY changed)
    Q_PROPERTY(QString addOverrideEntry READ addOverrideEntry NOTIFY changed)

public:
    // The QML engine finds this factory by its name and signature. Both parameters go unused,
    // since the object belongs to no single engine.
    static NetworkTexts *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] QString advancedConfig() const;
    [[nodiscard]] QString network() const;
    [[nodiscard]] QString dns() const;
    [[nodiscard]] QString addedRules() const;
    [[nodiscard]] QString system() const;
    [[nodiscard]] QString systemProxy() const;
    [[nodiscard]] QString bypassDomain() const;
    [[nodiscard]] QString bypassDomainDesc() const;
    [[nodiscard]] QString options() const;
    [[nodiscard]] QString tun() const;
    [[nodiscard]] QString autoSetSystemDns() const;
    [[nodiscard]] QString stackMode() const;
    [[nodiscard]] QString interfaceNameMode() const;
    [[nodiscard]] QString interfaceName() const;
    [[nodiscard]] QString outbound() const;
    [[nodiscard]] QString disableKeepAlive() const;
    [[nodiscard]] QString bypassPrivateRoute() const;
    [[nodiscard]] QString addOverrideEntry() const;

signals:
    // Carries no value: one emission sends the bindings of all these properties back to their
    // getters.
    void changed();

private:
    // Private so that QML has to use create(): a reachable default constructor would take
    // precedence and give each engine an object of its own.
    NetworkTexts();
};

} // namespace tovrin
