/*
 * Maps the text properties of the general settings pages onto the localisation catalogue, one
 * forwarding getter for each text. Each getter fetches the current catalogue anew, so the strings
 * follow the locale without any cache to clear. The constructor relays the notifier's localeLoaded
 * as changed, which prompts QML to read the getters again. All engines receive the same object
 * from create, so one connection to the notifier serves them all.
 */
#include "views/general/general_texts.h"

#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"

#include <QQmlEngine>

namespace tovrin {

GeneralTexts::GeneralTexts()
{
    // Connected in the constructor, so the relay is in place before create can return the object.
    // Reading LocaleNotifier::instance() here also means the notifier exists by the time the first
    // text is asked for.
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &GeneralTexts::changed);
}

// The function-local static is initialised on the first call, once even if threads race for it;
// later calls return the same pointer. The object is not deleted at exit, so there is no
// destruction order to consider.
GeneralTexts *GeneralTexts::create(QQmlEngine *, QJSEngine *)
{
    // One per process: every engine shares it, and none may delete it.
    static GeneralTexts *const texts = new GeneralTexts();
    // QML would otherwise take ownership of what a singleton factory returns, and the first engine
    // to go down would leave the others with a dangling pointer.
    QQmlEngine::setObjectOwnership(texts, QQmlEngine::CppOwnership);
    return texts;
}

QString GeneralTexts::port() const
{
    return currentAppLocalizations().port();
}

QString GeneralTexts::userAgent() const
{
    return currentAppLocalizations().userAgent();
}

// Named defaultText because default is a C++ keyword. GeneralViewState::userAgentSubtitle shows
// this same catalogue entry when no user agent is chosen.
QString GeneralTexts::defaultText() const
{
    return currentAppLocalizations().defaultText();
}

QString GeneralTexts::edit() const
{
    return currentAppLocalizations().edit();
}

// Reads the same entry as ViewTexts::deleteLabel, so a change to that entry shows in both
// singletons.
QString GeneralTexts::deleteLabel() const
{
    return currentAppLocalizations().delete_();
}

QString GeneralTexts::onDemand() const
{
    return currentAppLocalizations().onDemand();
}

QString GeneralTexts::prerequisites() const
{
    return currentAppLocalizations().prerequisites();
}

QString GeneralTexts::locationPermission() const
{
    return currentAppLocalizations().locationPermission();
}

QString GeneralTexts::locationPermissionDesc() const
{
    return currentAppLocalizations().locationPermissionDesc();
}

QString GeneralTexts::excludeSsids() const
{
    return currentAppLocalizations().excludeSsids();
}

QString GeneralTexts::excludeSsidsDesc() const
{
    return currentAppLocalizations().excludeSsidsDesc();
}

QString GeneralTexts::ssidsEmpty() const
{
    return currentAppLocalizations().ssidsEmpty();
}

QString GeneralTexts::authorized() const
{
    return currentAppLocalizations().authorized();
}

QString GeneralTexts::tapToAuthorize() const
{
    return currentAppLocalizations().tapToAuthorize();
}

// This text, reset and selectAll are also offered by ViewTexts from the same catalogue entries, so
// the two classes cannot drift apart in wording.
QString GeneralTexts::required() const
{
    return currentAppLocalizations().required();
}

QString GeneralTexts::reset() const
{
    return currentAppLocalizations().reset();
}

QString GeneralTexts::selectAll() const
{
    return currentAppLocalizations().selectAll();
}

QString GeneralTexts::general() const
{
    return currentAppLocalizations().general();
}

QString GeneralTexts::startupAndBackground() const
{
    return currentAppLocalizations().startupAndBackground();
}

QString GeneralTexts::autoLaunch() const
{
    return currentAppLocalizations().autoLaunch();
}

QString GeneralTexts::silentLaunch() const
{
    return currentAppLocalizations().silentLaunch();
}

QString GeneralTexts::autoRun() const
{
    return currentAppLocalizations().autoRun();
}

QString GeneralTexts::minimizeOnExit() const
{
    return currentAppLocalizations().minimizeOnExit();
}

// A separate entry from minimizeOnExit; this class does not choose between the two, so whoever
// shows the text has to.
QString GeneralTexts::minimizeOnExitNoTray() const
{
    return currentAppLocalizations().minimizeOnExitNoTray();
}

QString GeneralTexts::requestsAndUpdates() const
{
    return currentAppLocalizations().requestsAndUpdates();
}

QString GeneralTexts::checkCertificate() const
{
    return currentAppLocalizations().checkCertificate();
}

QString GeneralTexts::inbound() const
{
    return currentAppLocalizations().inbound();
}

QString GeneralTexts::allowLan() const
{
    return currentAppLocalizations().allowLan();
}

QString GeneralTexts::externalController() const
{
    return currentAppLocalizations().externalController();
}

QString GeneralTexts::externalControllerSecret() const
{
    return currentAppLocalizations().externalControllerSecret();
}

QString GeneralTexts::authentication() const
{
    return currentAppLocalizations().authentication();
}

QString GeneralTexts::account() const
{
    return currentAppLocalizations().account();
}

QString GeneralTexts::password() const
{
    return currentAppLocalizations().password();
}

QString GeneralTexts::connection() const
{
    return currentAppLocalizations().connection();
}

// The same entry is inserted as the field's name into the messages of validateTestUrl, so label
// and error text agree.
QString GeneralTexts::testUrl() const
{
    return currentAppLocalizations().testUrl();
}

QString GeneralTexts::unifiedDelay() const
{
    return currentAppLocalizations().unifiedDelay();
}

QString GeneralTexts::tcpConcurrent() const
{
    return currentAppLocalizations().tcpConcurrent();
}

QString GeneralTexts::findProcessMode() const
{
    return currentAppLocalizations().findProcessMode();
}

QString GeneralTexts::autoCloseConnections() const
{
    return currentAppLocalizations().autoCloseConnections();
}

QString GeneralTexts::onlyStatisticsProxy() const
{
    return currentAppLocalizations().onlyStatisticsProxy();
}

QString GeneralTexts::core() const
{
    return currentAppLocalizations().core();
}

QString GeneralTexts::appendSystemDns() const
{
    return currentAppLocalizations().appendSystemDns();
}

QString GeneralTexts::geodataLoader() const
{
    return currentAppLocalizations().geodataLoader();
}

QString GeneralTexts::logsAndDiagnostics() const
{
    return currentAppLocalizations().logsAndDiagnostics();
}

QString GeneralTexts::logLevel() const
{
    return currentAppLocalizations().logLevel();
}

QString GeneralTexts::silentLaunchDesc() const
{
    return currentAppLocalizations().silentLaunchDesc();
}

QString GeneralTexts::autoRunDesc() const
{
    return currentAppLocalizations().autoRunDesc();
}

QString GeneralTexts::onDemandDesc() const
{
    return currentAppLocalizations().onDemandDesc();
}

QString GeneralTexts::checkCertificateDesc() const
{
    return currentAppLocalizations().checkCertificateDesc();
}

QString GeneralTexts::externalControllerDesc() const
{
    return currentAppLocalizations().externalControllerDesc();
}

QString GeneralTexts::authenticationDesc() const
{
    return currentAppLocalizations().authenticationDesc();
}

QString GeneralTexts::autoCloseConnectionsDesc() const
{
    return currentAppLocalizations().autoCloseConnectionsDesc();
}

// The label that goes with this description is not among this class's properties; the same holds
// for logcatDesc.
QString GeneralTexts::ipv6Desc() const
{
    return currentAppLocalizations().ipv6Desc();
}

QString GeneralTexts::logcatDesc() const
{
    return currentAppLocalizations().logcatDesc();
}

QString GeneralTexts::advancedConfig() const
{
    return currentAppLocalizations().advancedConfig();
}

QString GeneralTexts::advancedConfigDesc() const
{
    return currentAppLocalizations().advancedConfigDesc();
}

QString GeneralTexts::language() const
{
    return currentAppLocalizations().language();
}

// hostsSubtitle uses this entry too, for a count of zero.
QString GeneralTexts::none() const
{
    return currentAppLocalizations().none();
}

} // namespace tovrin
