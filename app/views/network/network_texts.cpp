/*
 * Serves the network pages' texts to QML from one shared object. The getters hold no text of their
 * own: apart from dns(), each asks the current catalogue again on every call. When the locale
 * notifier reports a loaded locale, the object emits changed, and QML bindings read their getters
 * anew.
 */
#include "views/network/network_texts.h"

#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"

#include <QQmlEngine>

namespace tovrin {

NetworkTexts::NetworkTexts()
{
    // Chains one signal straight to the other, with no slot between. Without it the bindings would
    // go on showing the previous language.
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &NetworkTexts::changed);
}

NetworkTexts *NetworkTexts::create(QQmlEngine *, QJSEngine *)
{
    // One per process: every engine shares it, and none may delete it.
    static NetworkTexts *const texts = new NetworkTexts();
    // An engine takes ownership of the object a singleton factory returns unless told otherwise,
    // and would delete it on shutdown while other engines still hold the pointer. Repeating the
    // call for a later engine changes nothing.
    QQmlEngine::setObjectOwnership(texts, QQmlEngine::CppOwnership);
    return texts;
}

QString NetworkTexts::advancedConfig() const
{
    return currentAppLocalizations().advancedConfig();
}

QString NetworkTexts::network() const
{
    return currentAppLocalizations().network();
}

QString NetworkTexts::dns() const
{
    // Bypasses the catalogue, so a change of language rereads the same text.
    return QStringLiteral("DNS");
}

QString NetworkTexts::addedRules() const
{
    return currentAppLocalizations().addedRules();
}

QString NetworkTexts::system() const
{
    return currentAppLocalizations().system();
}

QString NetworkTexts::systemProxy() const
{
    return currentAppLocalizations().systemProxy();
}

QString NetworkTexts::bypassDomain() const
{
    return currentAppLocalizations().bypassDomain();
}

QString NetworkTexts::bypassDomainDesc() const
{
    return currentAppLocalizations().bypassDomainDesc();
}

QString NetworkTexts::options() const
{
    return currentAppLocalizations().options();
}

QString NetworkTexts::tun() const
{
    return currentAppLocalizations().tun();
}

QString NetworkTexts::autoSetSystemDns() const
{
    return currentAppLocalizations().autoSetSystemDns();
}

QString NetworkTexts::stackMode() const
{
    return currentAppLocalizations().stackMode();
}

QString NetworkTexts::interfaceNameMode() const
{
    return currentAppLocalizations().interfaceNameMode();
}

QString NetworkTexts::interfaceName() const
{
    return currentAppLocalizations().interfaceName();
}

QString NetworkTexts::outbound() const
{
    return currentAppLocalizations().outbound();
}

QString NetworkTexts::disableKeepAlive() const
{
    return currentAppLocalizations().disableKeepAlive();
}

QString NetworkTexts::bypassPrivateRoute() const
{
    return currentAppLocalizations().bypassPrivateRoute();
}

QString NetworkTexts::addOverrideEntry() const
{
    return currentAppLocalizations().addOverrideEntry();
}

} // namespace tovrin
