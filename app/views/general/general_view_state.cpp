/*
 * Connects the general settings page to the application's providers. Once a container is known,
 * setContainer builds one binding per setting, each reading a slice of provider state and writing
 * back a changed copy, and then starts three watches that keep the flags the page layout depends
 * on. Replacing the container first drops the former bindings and watches. The free functions hold
 * the rules for values with side conditions, such as credentials and the test URL, and the static
 * methods turn raw values into display text.
 */
#include "views/general/general_view_state.h"

#include "base/string_ext.h"
#include "base/url_ext.h"
#include "enum/enum.h"
#include "models/app_setting_props.h"
#include "providers/app.h"
#include "providers/config.h"
#include "state/provider_scope.h"

#include <QQmlEngine>

namespace tovrin {

// The patch is taken by value, so the caller's copy stays untouched. ensureControllerSecret runs
// for both states, on closing as well as on opening.
PatchClashConfig withExternalController(PatchClashConfig patch, bool open)
{
    patch.externalController = open ? ExternalControllerStatus::open : ExternalControllerStatus::close;
    return patch.ensureControllerSecret();
}

// Credentials are generated only when the switch goes from off to on with an empty username. With
// a stored username "ann" both fields are kept, and switching off keeps them too, so switching on
// again restores the same login.
NetworkProps withAuthentication(NetworkProps props, bool enable)
{
    if (enable && !props.authentication.enable && props.authentication.username.isEmpty()) {
        props.authentication.username = generateRandomSecret(kGeneratedUsernameLength);
        props.authentication.password = generateRandomSecret(kGeneratedPasswordLength);
    }
    // Set after the check above, which needs the former state to recognise the change from off to
    // on.
    props.authentication.enable = enable;
    return props;
}

// A colon ends the user name in "user:password" credentials, so none may remain in it: " a:b "
// becomes "ab".
QString normalizeAuthenticationAccount(const QString &text)
{
    QString account = text.trimmed();
    account.remove(QLatin1Char(':'));
    return account;
}

// Answers nullopt for an acceptable URL and the message to show otherwise. Emptiness is tested
// first so that an empty field gets its own message and not the one for a malformed URL.
std::optional<QString> validateTestUrl(const QString &text, const AppLocalizations &l10n)
{
    if (text.isEmpty()) {
        return l10n.emptyTip(l10n.testUrl());
    }
    if (!isUrl(text)) {
        return l10n.urlTip(l10n.testUrl());
    }
    return std::nullopt;
}

// A count of 0 gives the "none" text, while 3 gives itemsCount(3).
QString hostsSubtitle(qsizetype count, const AppLocalizations &l10n)
{
    return count == 0 ? l10n.none() : l10n.itemsCount(static_cast<int>(count));
}

namespace {

/// A switch over a flag of the behaviour section.
template <typename Member> SettingBinding *appToggle(ProviderContainer &container, Member member, QObject *parent)
{
    return SettingBinding::field(container, appSettingProvider, member, parent);
}

/// A switch over a flag of the app-wide patch.
template <typename Member> SettingBinding *patchToggle(ProviderContainer &container, Member member, QObject *parent)
{
    return SettingBinding::field(container, patchClashConfigProvider, member, parent);
}

/// A switch that reads `on` when the patch's field holds `onValue`, and
/// writes `onValue` or `offValue`.
template <typename E>
SettingBinding *patchChoice(
    ProviderContainer &container, E PatchClashConfig::*member, E onValue, E offValue, QObject *parent)
{
    // Any value other than onValue reads as off. For findProcessMode, always reads true and
    // everything else false; switching off then stores offValue.
    return SettingBinding::create(container,
        patchClashConfigProvider.select(
            [member, onValue](const PatchClashConfig &patch) { return patch.*member == onValue; }),
        tunWriter<bool>([member, onValue, offValue](const PatchClashConfig &current, const bool &on) {
            // Starting from a copy of the current patch keeps the other fields as they are.
            PatchClashConfig next = current;
            next.*member = on ? onValue : offValue;
            return next;
        }),
        parent);
}

} // namespace

GeneralViewState::GeneralViewState(QObject *parent)
    : QObject(parent)
{
}

GeneralViewState::~GeneralViewState() = default;

// A container that was set beforehand wins. An object not created by a QML engine has no engine to
// look up, so it stays unbound until setContainer is called.
void GeneralViewState::componentComplete()
{
    if (container_ == nullptr) {
        if (const QQmlEngine *engine = qmlEngine(this)) {
            setContainer(ProviderScope::of(engine));
        }
    }
}

// The watches close first, so no callback runs while the bindings are being deleted. Each binding
// made in setContainer must be listed here, or the old one would live on beside its replacement.
// Deleting a null pointer does nothing, so the first call is fine.
void GeneralViewState::clear()
{
    authenticationWatch_.close();
    controllerWatch_.close();
    trayWatch_.close();
    for (SettingBinding **binding : {&autoLaunch_, &silentLaunch_, &autoRun_, &minimizeOnExit_, &globalUa_,
             &checkCertificate_, &mixedPort_, &allowLan_, &externalController_, &secret_, &authentication_, &account_,
             &password_, &testUrl_, &unifiedDelay_, &tcpConcurrent_, &findProcess_, &closeConnections_,
             &onlyStatisticsProxy_, &ipv6_, &hosts_, &appendSystemDns_, &geodataLoader_, &logLevel_}) {
        delete *binding;
        *binding = nullptr;
    }
}

// May be called again with another container; null leaves every binding null and still tells QML
// about it.
void GeneralViewState::setContainer(ProviderContainer *container)
{
    clear();
    container_ = container;
    if (container_ == nullptr) {
        emit bindingsChanged();
        return;
    }
    ProviderContainer &c = *container_;

    autoLaunch_ = appToggle(c, &AppSettingProps::autoLaunch, this);
    silentLaunch_ = appToggle(c, &AppSettingProps::silentLaunch, this);
    autoRun_ = appToggle(c, &AppSettingProps::autoRun, this);
    minimizeOnExit_ = appToggle(c, &AppSettingProps::minimizeOnExit, this);
    checkCertificate_ = appToggle(c, &AppSettingProps::checkCertificate, this);
    closeConnections_ = appToggle(c, &AppSettingProps::closeConnections, this);
    onlyStatisticsProxy_ = appToggle(c, &AppSettingProps::onlyStatisticsProxy, this);
    testUrl_ = SettingBinding::field(c, appSettingProvider, &AppSettingProps::testUrl, this);

    // Shown only: the user agents page chooses it.
    globalUa_ = SettingBinding::create(c, patchClashConfigProvider.select([](const PatchClashConfig &patch) {
        // An unset user agent becomes an empty string, which userAgentSubtitle turns into the
        // default text.
        return patch.globalUa.value_or(QString());
    }),
        SettingWriter<QString>([](ProviderContainer &, const QString &) {}), this);
    // Shown only: the port form edits it.
    mixedPort_ = SettingBinding::field(c, patchClashConfigProvider, &PatchClashConfig::mixedPort, this);
    allowLan_ = patchToggle(c, &PatchClashConfig::allowLan, this);
    unifiedDelay_ = patchToggle(c, &PatchClashConfig::unifiedDelay, this);
    tcpConcurrent_ = patchToggle(c, &PatchClashConfig::tcpConcurrent, this);
    ipv6_ = patchToggle(c, &PatchClashConfig::ipv6, this);
    secret_ = SettingBinding::field(c, patchClashConfigProvider, &PatchClashConfig::secret, this);
    hosts_ = SettingBinding::field(c, patchClashConfigProvider, &PatchClashConfig::hosts, this);
    logLevel_ = SettingBinding::field(c, patchClashConfigProvider, &PatchClashConfig::logLevel, this);
    findProcess_
        = patchChoice(c, &PatchClashConfig::findProcessMode, FindProcessMode::always, FindProcessMode::off, this);
    geodataLoader_ = patchChoice(
        c, &PatchClashConfig::geodataLoader, GeodataLoader::memconservative, GeodataLoader::standard, this);
    // The field is an enum and a write has to pass through withExternalController, so a plain
    // patchToggle does not fit.
    externalController_ = SettingBinding::create(c, patchClashConfigProvider.select([](const PatchClashConfig &patch) {
        return patch.externalController == ExternalControllerStatus::open;
    }),
        tunWriter<bool>(
            [](const PatchClashConfig &current, const bool &open) { return withExternalController(current, open); }),
        this);

    appendSystemDns_ = networkToggle(
        c, [](const NetworkProps &props) { return props.appendSystemDns; },
        [](const NetworkProps &current, const bool &on) {
            NetworkProps next = current;
            next.appendSystemDns = on;
            return next;
        },
        this);
    // Writes go through withAuthentication, so switching on may also fill the username and
    // password that account_ and password_ read.
    authentication_ = networkToggle(
        c, [](const NetworkProps &props) { return props.authentication.enable; },
        [](const NetworkProps &current, const bool &on) { return withAuthentication(current, on); }, this);
    // Stores the username as received; the trimming and colon removal of
    // normalizeAuthenticationAccount have to happen before the write.
    account_ = SettingBinding::create(c,
        networkSettingProvider.select([](const NetworkProps &props) { return props.authentication.username; }),
        networkWriter<QString>([](const NetworkProps &current, const QString &username) {
            NetworkProps next = current;
            next.authentication.username = username;
            return next;
        }),
        this);
    password_ = SettingBinding::create(c,
        networkSettingProvider.select([](const NetworkProps &props) { return props.authentication.password; }),
        networkWriter<QString>([](const NetworkProps &current, const QString &password) {
            NetworkProps next = current;
            next.authentication.password = password;
            return next;
        }),
        this);

    ListenOptions options;
    // Delivers the current values at once, so the three flags match the new container before
    // bindingsChanged is emitted below.
    options.fireImmediately = true;
    authenticationWatch_ = c.listen(
        networkSettingProvider.select([](const NetworkProps &props) { return props.authentication.enable; }),
        [this](const bool &on) {
            // Comparing first keeps layoutChanged to real changes, including on the immediate
            // first delivery.
            if (authenticationEnabled_ != on) {
                authenticationEnabled_ = on;
                emit layoutChanged();
            }
        },
        options);
    controllerWatch_ = c.listen(
        patchClashConfigProvider.select(
            [](const PatchClashConfig &patch) { return patch.externalController == ExternalControllerStatus::open; }),
        [this](const bool &open) {
            if (controllerOpen_ != open) {
                controllerOpen_ = open;
                emit layoutChanged();
            }
        },
        options);
    trayWatch_ = c.listen(
        trayShownProvider,
        [this](const bool &shown) {
            if (trayShown_ != shown) {
                trayShown_ = shown;
                emit layoutChanged();
            }
        },
        options);
    // Emitted once, after all bindings and flags are in place, so QML does not read a half-built
    // set.
    emit bindingsChanged();
}

// Levels travel to QML as plain integers, the form that logLevelLabel accepts.
QVariantList GeneralViewState::logLevels()
{
    QVariantList levels;
    for (const LogLevel level :
        {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error, LogLevel::silent}) {
        levels.append(static_cast<int>(level));
    }
    return levels;
}

QString GeneralViewState::defaultTestUrl()
{
    // The namespace qualifier is essential: an unqualified call would find this method itself and
    // recurse without end.
    return tovrin::defaultTestUrl();
}

QString GeneralViewState::logLevelLabel(const QVariant &level)
{
    bool ok = false;
    const int number = level.toInt(&ok);
    // Guards the cast below: text that is not a number, -1 or a value past silent gives an empty
    // label. This relies on silent staying the last enumerator.
    if (!ok || number < 0 || number > static_cast<int>(LogLevel::silent)) {
        return {};
    }
    return enumName(static_cast<LogLevel>(number));
}

// An invalid variant converts to an empty string and so also shows the default text.
QString GeneralViewState::userAgentSubtitle(const QVariant &globalUa)
{
    const QString chosen = globalUa.toString();
    return chosen.isEmpty() ? currentAppLocalizations().defaultText() : chosen;
}

// A variant that cannot be converted to a list counts as 0 entries and shows the "none" text.
QString GeneralViewState::hostsText(const QVariant &pairs)
{
    return hostsSubtitle(pairs.toList().size(), currentAppLocalizations());
}

QVariant GeneralViewState::checkTestUrl(const QString &text)
{
    const std::optional<QString> message = validateTestUrl(text, currentAppLocalizations());
    // An invalid QVariant reaches QML as undefined, so no message means the URL is accepted.
    return message ? QVariant(*message) : QVariant();
}

} // namespace tovrin
