/*
 * Serves the kit's texts to QML by asking a newly made AppUiLocalizations on each read, so nothing
 * is cached here. When the locale notifier reports a loaded locale, the shared object emits its
 * change signal, and bindings then call the getters again and pick up the new language.
 */
#include "ui/env/kit_localizations.h"

#include "common/ui_text/app_ui_localizations.h"
#include "l10n/locale_notifier.h"

#include <QJSEngine>

namespace tovrin {

namespace {

// A fresh view each time: the catalogue answers in its current language.
AppUiLocalizations texts()
{
    return AppUiLocalizations();
}

} // namespace

UiLocalizations::UiLocalizations()
{
    // Signal to signal, with no slot between. Without it, bound texts would keep the language they
    // were first read in.
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &UiLocalizations::changed);
}

UiLocalizations &UiLocalizations::instance()
{
    static UiLocalizations *l10n = new UiLocalizations();
    return *l10n;
}

UiLocalizations *UiLocalizations::create(QQmlEngine *, QJSEngine *)
{
    UiLocalizations *l10n = &instance();
    // The object is shared and never deleted, so the QML engine must not take ownership of it.
    QJSEngine::setObjectOwnership(l10n, QJSEngine::CppOwnership);
    return l10n;
}

QString UiLocalizations::back() const
{
    return texts().back();
}
QString UiLocalizations::cancel() const
{
    return texts().cancel();
}
QString UiLocalizations::clearSearch() const
{
    return texts().clearSearch();
}
QString UiLocalizations::close() const
{
    return texts().close();
}
QString UiLocalizations::hidePassword() const
{
    return texts().hidePassword();
}
QString UiLocalizations::more() const
{
    return texts().more();
}
QString UiLocalizations::noSearchResults() const
{
    return texts().noSearchResults();
}
QString UiLocalizations::reset() const
{
    return texts().reset();
}
QString UiLocalizations::search() const
{
    return texts().search();
}
QString UiLocalizations::showPassword() const
{
    return texts().showPassword();
}
QString UiLocalizations::sort() const
{
    return texts().sort();
}
QString UiLocalizations::submit() const
{
    return texts().submit();
}

} // namespace tovrin
