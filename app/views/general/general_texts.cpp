#include "views/general/general_texts.h"

#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"

#include <QQmlEngine>

namespace tovrin {

GeneralTexts::GeneralTexts()
{
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &GeneralTexts::changed);
}

GeneralTexts *GeneralTexts::create(QQmlEngine *, QJSEngine *)
{
    // One per process: every engine shares it, and none may delete it.
    static GeneralTexts *const texts = new GeneralTexts();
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

QString GeneralTexts::defaultText() const
{
    return currentAppLocalizations().defaultText();
}

QString GeneralTexts::edit() const
{
    return currentAppLocalizations().edit();
}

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

} // namespace tovrin
