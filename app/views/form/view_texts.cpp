/*
 * Answers QML's requests for interface texts by asking the current localisation catalogue each
 * time, so no string is kept here. The constructor links the locale notifier to the changed
 * signal, and create hands the one shared object to every QML engine. After a new locale has
 * loaded, changed makes QML bindings call the getters again, and these then read the new
 * catalogue.
 */
#include "views/form/view_texts.h"

#include "l10n/app_localizations.h"
#include "l10n/locale_notifier.h"

#include <QQmlEngine>

namespace tovrin {

ViewTexts::ViewTexts()
{
    // This signal-to-signal connection is what refreshes the screens; without it they would keep
    // the texts read under the former locale.
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &ViewTexts::changed);
}

ViewTexts *ViewTexts::create(QQmlEngine *, QJSEngine *)
{
    // One per process: every engine shares it, and none may delete it.
    static ViewTexts *const texts = new ViewTexts();
    // Set on every call, which is harmless when repeated, and done before the engine receives the
    // pointer, since an engine otherwise deletes a singleton it was given.
    QQmlEngine::setObjectOwnership(texts, QQmlEngine::CppOwnership);
    return texts;
}

QString ViewTexts::save() const
{
    return currentAppLocalizations().save();
}

QString ViewTexts::cancel() const
{
    return currentAppLocalizations().cancel();
}

QString ViewTexts::confirm() const
{
    return currentAppLocalizations().confirm();
}

QString ViewTexts::add() const
{
    return currentAppLocalizations().add();
}

QString ViewTexts::remove() const
{
    return currentAppLocalizations().remove();
}

QString ViewTexts::initFailed() const
{
    return currentAppLocalizations().initFailed();
}

QString ViewTexts::initFailedTip() const
{
    return currentAppLocalizations().initFailedTip();
}

QString ViewTexts::errorDetails() const
{
    return currentAppLocalizations().errorDetails();
}

QString ViewTexts::stackTrace() const
{
    return currentAppLocalizations().stackTrace();
}

QString ViewTexts::clearData() const
{
    return currentAppLocalizations().clearData();
}

QString ViewTexts::clearDataAndExitTip() const
{
    return currentAppLocalizations().clearDataAndExitTip();
}

QString ViewTexts::copy() const
{
    return currentAppLocalizations().copy();
}

QString ViewTexts::exit() const
{
    return currentAppLocalizations().exit();
}

QString ViewTexts::noData() const
{
    return currentAppLocalizations().noData();
}

// The catalogue method ends in an underscore because delete is a C++ keyword.
QString ViewTexts::deleteLabel() const
{
    return currentAppLocalizations().delete_();
}

QString ViewTexts::selectAll() const
{
    return currentAppLocalizations().selectAll();
}

QString ViewTexts::reset() const
{
    return currentAppLocalizations().reset();
}

QString ViewTexts::key() const
{
    return currentAppLocalizations().key();
}

QString ViewTexts::value() const
{
    return currentAppLocalizations().value();
}

QString ViewTexts::required() const
{
    return currentAppLocalizations().required();
}

} // namespace tovrin
