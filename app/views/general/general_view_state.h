#pragma once

// @brief The general settings page: one binding per row, each over its own
// field, and the two switches that decide which rows exist (authentication
// and an open external controller). The text rows' checks live here so
// they can be tried without a window.

#include "l10n/app_localizations.h"
#include "models/network_props.h"
#include "models/patch_clash_config.h"
#include "state/provider_container.h"
#include "views/settings_rows/setting_binding.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

inline constexpr int kTestUrlMaxLength = 2048;
inline constexpr int kControllerSecretMaxLength = 512;
inline constexpr int kAuthenticationAccountMaxLength = 128;
inline constexpr int kAuthenticationPasswordMaxLength = 512;
/// What turning authentication on makes when no user name is stored.
inline constexpr int kGeneratedUsernameLength = 8;
inline constexpr int kGeneratedPasswordLength = 16;

/// The external controller switch: open or close, then a secret exactly
/// while it is open (a fresh one when none is stored).
[[nodiscard]] PatchClashConfig withExternalController(PatchClashConfig patch, bool open);

/// The authentication switch: on with no stored user name makes a new user
/// name and password; otherwise only the flag changes.
[[nodiscard]] NetworkProps withAuthentication(NetworkProps props, bool enable);

/// The account row's normaliser: trimmed, then every ":" removed (a colon
/// would split the "user:password" pair the core is handed).
[[nodiscard]] QString normalizeAuthenticationAccount(const QString &text);

/// The test URL's check of the raw text: empty, or not an http, https or
/// ftp URL with a host; none when valid.
[[nodiscard]] std::optional<QString> validateTestUrl(const QString &text, const AppLocalizations &l10n);

/// "None" for no host, else the entry count.
[[nodiscard]] QString hostsSubtitle(qsizetype count, const AppLocalizations &l10n);

/// @brief `GeneralView`'s state. Made by the page; finds its container in
/// the engine's provider scope (or takes one from C++ before completing).
class GeneralViewState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The two switches the page itself follows.
    Q_PROPERTY(bool authenticationEnabled READ authenticationEnabled NOTIFY layoutChanged)
    Q_PROPERTY(bool controllerOpen READ controllerOpen NOTIFY layoutChanged)
    /// Whether a tray icon can bring the hidden window back.
    Q_PROPERTY(bool trayShown READ trayShown NOTIFY layoutChanged)
    // Section 1.
    Q_PROPERTY(tovrin::SettingBinding *autoLaunch READ autoLaunch NOTIFY bindingsChanged)
    Q_PROPERTY(tovrin::SettingBinding *silentLaunch READ silentLaunch NOTIFY bindingsChanged)
    Q_PROPERTY(tovrin::SettingBinding *autoRun READ autoRun NOTIFY bindingsChanged)
    Q_PROPERTY(tovrin::SettingBinding *minimizeOnExit READ minimizeOnExit NOTIFY bindingsChanged)
    // Section 2.
    Q_PROPERTY(tovrin::SettingBinding *globalUa READ globalUa NOTIFY bindingsChanged)
    Q_PROPERTY(tovrin::SettingBinding *checkCertificate READ checkCertificate NOTIFY bindingsChanged)
    // Section 3.
    Q_PROPERTY(tovrin::SettingBinding *mixedPort READ mixedPort NOTIFY bindingsChanged)
    Q_PROPERTY(tovrin::SettingBinding *allowLan READ allowLan NOTIFY bindingsChanged)
    Q_PROPERTY(tovrin::SettingBinding *externalController READ externalController NOTIFY bindingsChanged)
    Q_PROPERTY(tovrin::SettingBinding *secret READ secret NOTIFY bindingsChanged)
    Q_PROPERTY(tovrin::SettingBinding *authentication READ authentication NOTIFY bindingsChanged)
    Q_PROPERTY(tovrin::SettingBinding *account READ account NOTIFY bindingsChanged)
    Q_PROPERTY(tovrin::SettingBinding *password READ password NOTIFY bindingsChanged)
    // Section 4.
    Q_PROPERTY(tovrin::SettingBinding *testUrl READ testUrl NOTIFY bindingsChanged)
    Q_PROPERTY(tovrin::SettingBinding *unifiedDelay READ unifiedDelay NOTIFY bindingsChanged)
    Q_PROPERTY(tovrin::SettingBinding *tcpConcurrent READ tcpConcurrent NOTIFY bindingsChanged)
    Q_PROPERTY(tovrin::SettingBinding *findProcess READ findProcess NOTIFY bindingsChanged)
    Q_PROPERTY(tovrin::SettingBinding *closeConnections READ closeConnections NOTIFY bindingsChanged)
    Q_PROPERTY(tovrin::SettingBinding *onlyStatisticsProxy READ onlyStatisticsProxy NOTIFY bindingsChanged)
    // Section 5.
    Q_PROPERTY(tovrin::SettingBinding *ipv6 READ ipv6 NOTIFY bindingsChanged)
    Q_PROPERTY(tovrin::SettingBinding *hosts READ hosts NOTIFY bindingsChanged)
    Q_PROPERTY(tovrin::SettingBinding *appendSystemDns READ appendSystemDns NOTIFY bindingsChanged)
    Q_PROPERTY(tovrin::SettingBinding *geodataLoader READ geodataLoader NOTIFY bindingsChanged)
    // Section 6.
    Q_PROPERTY(tovrin::SettingBinding *logLevel READ logLevel NOTIFY bindingsChanged)
    /// The log levels in the row's order, as the numbers the binding holds.
    Q_PROPERTY(QVariantList logLevels READ logLevels CONSTANT)
    Q_PROPERTY(QString defaultTestUrl READ defaultTestUrl CONSTANT)
    Q_PROPERTY(int testUrlMaxLength READ testUrlMaxLength CONSTANT)
    Q_PROPERTY(int secretMaxLength READ secretMaxLength CONSTANT)
    Q_PROPERTY(int accountMaxLength READ accountMaxLength CONSTANT)
    Q_PROPERTY(int passwordMaxLength READ passwordMaxLength CONSTANT)

public:
    explicit GeneralViewState(QObject *parent = nullptr);
    ~GeneralViewState() override;

    void classBegin() override { }
    void componentComplete() override;
    /// For C++ users; the container must outlive the state.
    void setContainer(ProviderContainer *container);

    [[nodiscard]] bool authenticationEnabled() const { return authenticationEnabled_; }
    [[nodiscard]] bool trayShown() const { return trayShown_; }
    [[nodiscard]] bool controllerOpen() const { return controllerOpen_; }

    [[nodiscard]] SettingBinding *autoLaunch() const { return autoLaunch_; }
    [[nodiscard]] SettingBinding *silentLaunch() const { return silentLaunch_; }
    [[nodiscard]] SettingBinding *autoRun() const { return autoRun_; }
    [[nodiscard]] SettingBinding *minimizeOnExit() const { return minimizeOnExit_; }
    [[nodiscard]] SettingBinding *globalUa() const { return globalUa_; }
    [[nodiscard]] SettingBinding *checkCertificate() const { return checkCertificate_; }
    [[nodiscard]] SettingBinding *mixedPort() const { return mixedPort_; }
    [[nodiscard]] SettingBinding *allowLan() const { return allowLan_; }
    [[nodiscard]] SettingBinding *externalController() const { return externalController_; }
    [[nodiscard]] SettingBinding *secret() const { return secret_; }
    [[nodiscard]] SettingBinding *authentication() const { return authentication_; }
    [[nodiscard]] SettingBinding *account() const { return account_; }
    [[nodiscard]] SettingBinding *password() const { return password_; }
    [[nodiscard]] SettingBinding *testUrl() const { return testUrl_; }
    [[nodiscard]] SettingBinding *unifiedDelay() const { return unifiedDelay_; }
    [[nodiscard]] SettingBinding *tcpConcurrent() const { return tcpConcurrent_; }
    [[nodiscard]] SettingBinding *findProcess() const { return findProcess_; }
    [[nodiscard]] SettingBinding *closeConnections() const { return closeConnections_; }
    [[nodiscard]] SettingBinding *onlyStatisticsProxy() const { return onlyStatisticsProxy_; }
    [[nodiscard]] SettingBinding *ipv6() const { return ipv6_; }
    [[nodiscard]] SettingBinding *hosts() const { return hosts_; }
    [[nodiscard]] SettingBinding *appendSystemDns() const { return appendSystemDns_; }
    [[nodiscard]] SettingBinding *geodataLoader() const { return geodataLoader_; }
    [[nodiscard]] SettingBinding *logLevel() const { return logLevel_; }

    [[nodiscard]] static QVariantList logLevels();
    [[nodiscard]] static QString defaultTestUrl();
    [[nodiscard]] static int testUrlMaxLength() { return kTestUrlMaxLength; }
    [[nodiscard]] static int secretMaxLength() { return kControllerSecretMaxLength; }
    [[nodiscard]] static int accountMaxLength() { return kAuthenticationAccountMaxLength; }
    [[nodiscard]] static int passwordMaxLength() { return kAuthenticationPasswordMaxLength; }

    /// The log level's label: its name.
    Q_INVOKABLE static QString logLevelLabel(const QVariant &level);
    /// The user agent row's subtitle: the chosen one, else "Default".
    Q_INVOKABLE static QString userAgentSubtitle(const QVariant &globalUa);
    /// The hosts row's subtitle from the binding's pairs.
    Q_INVOKABLE static QString hostsText(const QVariant &pairs);
    /// Trimmed; for the secret and password rows.
    Q_INVOKABLE static QString trimmed(const QString &text) { return text.trimmed(); }
    Q_INVOKABLE static QString normalizeAccount(const QString &text) { return normalizeAuthenticationAccount(text); }
    /// The test URL dialog's check: a message, or null.
    Q_INVOKABLE static QVariant checkTestUrl(const QString &text);

signals:
    void layoutChanged();
    void bindingsChanged();

private:
    void clear();

    ProviderContainer *container_ = nullptr;
    bool authenticationEnabled_ = false;
    bool trayShown_ = true;
    bool controllerOpen_ = false;
    ProviderSubscription authenticationWatch_;
    ProviderSubscription controllerWatch_;
    ProviderSubscription trayWatch_;

    SettingBinding *autoLaunch_ = nullptr;
    SettingBinding *silentLaunch_ = nullptr;
    SettingBinding *autoRun_ = nullptr;
    SettingBinding *minimizeOnExit_ = nullptr;
    SettingBinding *globalUa_ = nullptr;
    SettingBinding *checkCertificate_ = nullptr;
    SettingBinding *mixedPort_ = nullptr;
    SettingBinding *allowLan_ = nullptr;
    SettingBinding *externalController_ = nullptr;
    SettingBinding *secret_ = nullptr;
    SettingBinding *authentication_ = nullptr;
    SettingBinding *account_ = nullptr;
    SettingBinding *password_ = nullptr;
    SettingBinding *testUrl_ = nullptr;
    SettingBinding *unifiedDelay_ = nullptr;
    SettingBinding *tcpConcurrent_ = nullptr;
    SettingBinding *findProcess_ = nullptr;
    SettingBinding *closeConnections_ = nullptr;
    SettingBinding *onlyStatisticsProxy_ = nullptr;
    SettingBinding *ipv6_ = nullptr;
    SettingBinding *hosts_ = nullptr;
    SettingBinding *appendSystemDns_ = nullptr;
    SettingBinding *geodataLoader_ = nullptr;
    SettingBinding *logLevel_ = nullptr;
};

} // namespace tovrin
