/*
 * Serves the form's button texts to QML from one shared object. The getters look up the current
 * localizations on each read and cache nothing.
 */
#include "views/form/form_texts.h"

#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"

#include <QQmlEngine>

namespace tovrin {

FormTexts::FormTexts()
{
    // Signal to signal: bindings read every text again once the new locale is loaded, not when it
    // is merely requested.
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &FormTexts::changed);
}

FormTexts *FormTexts::create(QQmlEngine *, QJSEngine *)
{
    // One per process: every engine shares it, and none may delete it.
    static FormTexts *const texts = new FormTexts();
    QQmlEngine::setObjectOwnership(texts, QQmlEngine::CppOwnership);
    return texts;
}

QString FormTexts::save() const
{
    return currentAppLocalizations().save();
}

QString FormTexts::cancel() const
{
    return currentAppLocalizations().cancel();
}

QString FormTexts::confirm() const
{
    return currentAppLocalizations().confirm();
}

QString FormTexts::add() const
{
    return currentAppLocalizations().add();
}

QString FormTexts::remove() const
{
    return currentAppLocalizations().remove();
}

} // namespace tovrin
