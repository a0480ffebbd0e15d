/*
 * Declares the QML singleton through which the general settings pages and the tools page get their
 * translated texts. A page binds to a property, QML calls the matching getter, and the getter asks
 * the current catalogue for the string. The properties have no setter and share a single changed
 * signal, so one emission after a locale load refreshes every bound text at once. Construction is
 * private, and create is the way in.
 */
#pragma once

// @brief The catalogue's texts of the general settings' pages (the general
// page, ports, user agents, excluded Wi-Fi networks) and of the tools page
// for QML, following a change of language.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Forward declarations are enough here, as create takes the engines by pointer and does nothing
// with them in this header; the source file includes the full QQmlEngine.
class QJSEngine;
class QQmlEngine;

namespace tovrin {

// Every property follows one pattern: its name equals its getter's, it has no WRITE, and it
// notifies through changed. To add a text, add the property, the getter declaration and the
// definition together. A property without its getter fails to compile in the generated meta-object
// code, and one without NOTIFY would keep its old text on screen after a language change.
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
    Q_PROPERTY(QString general READ general NOTIFY changed)
    Q_PROPERTY(QString startupAndBackground READ startupAndBackground NOTIFY changed)
    Q_PROPERTY(QString autoLaunch READ autoLaunch NOTIFY changed)
    Q_PROPERTY(QString silentLaunch READ silentLaunch NOTIFY changed)
    Q_PROPERTY(QString autoRun READ autoRun NOTIFY changed)
    Q_PROPERTY(QString minimizeOnExit READ minimizeOnExit NOTIFY changed)
    Q_PROPERTY(QString minimizeOnExitNoTray READ minimizeOnExitNoTray NOTIFY changed)
    Q_PROPERTY(QString requestsAndUpdates READ requestsAndUpdates NOTIFY changed)
    Q_PROPERTY(QString checkCertificate READ checkCertificate NOTIFY changed)
    Q_PROPERTY(QString inbound READ inbound NOTIFY changed)
    Q_PROPERTY(QString allowLan READ allowLan NOTIFY changed)
    Q_PROPERTY(QString externalController READ externalController NOTIFY changed)
    Q_PROPERTY(QString externalControllerSecret READ externalControllerSecret NOTIFY changed)
    Q_PROPERTY(QString authentication READ authentication NOTIFY changed)
    Q_PROPERTY(QString account READ account NOTIFY changed)
    Q_PROPERTY(QString password READ password NOTIFY changed)
    Q_PROPERTY(QString connection READ connection NOTIFY changed)
    Q_PROPERTY(QString testUrl READ testUrl NOTIFY changed)
    Q_PROPERTY(QString unifiedDelay READ unifiedDelay NOTIFY changed)
    Q_PROPERTY(QString tcpConcurrent READ tcpConcurrent NOTIFY changed)
    Q_PROPERTY(QString findProcessMode READ findProcessMode NOTIFY changed)
    Q_PROPERTY(QString autoCloseConnections READ autoCloseConnections NOTIFY changed)
    Q_PROPERTY(QString onlyStatisticsProxy READ onlyStatisticsProxy NOTIFY changed)
    Q_PROPERTY(QString core READ core NOTIFY changed)
    Q_PROPERTY(QString appendSystemDns READ appendSystemDns NOTIFY changed)
    Q_PROPERTY(QString geodataLoader READ geodataLoader NOTIFY changed)
    Q_PROPERTY(QString logsAndDiagnostics READ logsAndDiagnostics NOTIFY changed)
    Q_PROPERTY(QString logLevel READ logLevel NOTIFY changed)
    Q_PROPERTY(QString silentLaunchDesc READ silentLaunchDesc NOTIFY changed)
    Q_PROPERTY(QString autoRunDesc READ autoRunDesc NOTIFY changed)
    Q_PROPERTY(QString onDemandDesc READ onDemandDesc NOTIFY changed)
    Q_PROPERTY(QString checkCertificateDesc READ checkCertificateDesc NOTIFY changed)
    Q_PROPERTY(QString externalControllerDesc READ externalControllerDesc NOTIFY changed)
    Q_PROPERTY(QString authenticationDesc READ authenticationDesc NOTIFY changed)
    Q_PROPERTY(QString autoCloseConnectionsDesc READ autoCloseConnectionsDesc NOTIFY changed)
    Q_PROPERTY(QString ipv6Desc READ ipv6Desc NOTIFY changed)
    Q_PROPERTY(QString logcatDesc READ logcatDesc NOTIFY changed)
    Q_PROPERTY(QString advancedConfig READ advancedConfig NOTIFY changed)
    Q_PROPERTY(QString advancedConfigDesc READ advancedConfigDesc NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(QString none READ none NOTIFY changed)

public:
    // QML finds this factory by its exact name and signature, so neither can change, although the
    // parameters are unnamed. It returns the same object for each engine, and that object stays
    // owned by C++.
    static GeneralTexts *create(QQmlEngine *, QJSEngine *);

    // The getters are const and return by value, so a caller's string stays as it was when the
    // locale changes; C++ code that keeps one has to ask again after changed.
    [[nodiscard]] QString port() const;
    [[nodiscard]] QString userAgent() const;
    // The property cannot be called default, a C++ keyword; deleteLabel avoids delete for the same
    // reason.
    [[nodiscard]] QString defaultText() const;
    [[nodiscard]] QString edit() const;
    [[nodiscard]] QString deleteLabel() const;
    [[nodiscard]] QString onDemand() const;
    [[nodiscard]] QString prerequisites() const;
    [[nodiscard]] QString locationPermission() const;
    // Where a name ends in Desc, it is a catalogue entry of its own and not derived from the
    // shorter name, so both need a translation.
    [[nodiscard]] QString locationPermissionDesc() const;
    [[nodiscard]] QString excludeSsids() const;
    [[nodiscard]] QString excludeSsidsDesc() const;
    [[nodiscard]] QString ssidsEmpty() const;
    [[nodiscard]] QString authorized() const;
    [[nodiscard]] QString tapToAuthorize() const;
    [[nodiscard]] QString required() const;
    [[nodiscard]] QString reset() const;
    [[nodiscard]] QString selectAll() const;
    [[nodiscard]] QString general() const;
    [[nodiscard]] QString startupAndBackground() const;
    [[nodiscard]] QString autoLaunch() const;
    [[nodiscard]] QString silentLaunch() const;
    [[nodiscard]] QString autoRun() const;
    [[nodiscard]] QString minimizeOnExit() const;
    [[nodiscard]] QString minimizeOnExitNoTray() const;
    [[nodiscard]] QString requestsAndUpdates() const;
    [[nodiscard]] QString checkCertificate() const;
    [[nodiscard]] QString inbound() const;
    [[nodiscard]] QString allowLan() const;
    [[nodiscard]] QString externalController() const;
    // This is the label for the secret, not the secret; the value itself comes from the secret
    // binding in GeneralViewState. The same split applies to account, password and testUrl.
    [[nodiscard]] QString externalControllerSecret() const;
    [[nodiscard]] QString authentication() const;
    [[nodiscard]] QString account() const;
    [[nodiscard]] QString password() const;
    [[nodiscard]] QString connection() const;
    [[nodiscard]] QString testUrl() const;
    [[nodiscard]] QString unifiedDelay() const;
    [[nodiscard]] QString tcpConcurrent() const;
    [[nodiscard]] QString findProcessMode() const;
    [[nodiscard]] QString autoCloseConnections() const;
    [[nodiscard]] QString onlyStatisticsProxy() const;
    [[nodiscard]] QString core() const;
    [[nodiscard]] QString appendSystemDns() const;
    [[nodiscard]] QString geodataLoader() const;
    [[nodiscard]] QString logsAndDiagnostics() const;
    [[nodiscard]] QString logLevel() const;
    [[nodiscard]] QString silentLaunchDesc() const;
    [[nodiscard]] QString autoRunDesc() const;
    [[nodiscard]] QString onDemandDesc() const;
    [[nodiscard]] QString checkCertificateDesc() const;
    [[nodiscard]] QString externalControllerDesc() const;
    [[nodiscard]] QString authenticationDesc() const;
    [[nodiscard]] QString autoCloseConnectionsDesc() const;
    [[nodiscard]] QString ipv6Desc() const;
    [[nodiscard]] QString logcatDesc() const;
    [[nodiscard]] QString advancedConfig() const;
    [[nodiscard]] QString advancedConfigDesc() const;
    [[nodiscard]] QString language() const;
    [[nodiscard]] QString none() const;

signals:
    // Carries no argument and does not say which text differs, so each bound property is read
    // again. It is emitted by relaying the locale notifier's localeLoaded signal.
    void changed();

private:
    // Kept private for two reasons: a second object would add another connection to the notifier,
    // and QML prefers a public default constructor over create, which would give each engine its
    // own instance.
    GeneralTexts();
};

} // namespace tovrin
