/*
 * Signals `changed` at each language load, so that QML reads its bound texts again.
 */
#include "tovrin/views/tovrin_texts_qml.h"

#include "l10n/locale_notifier.h"

namespace tovrin {

TovrinTextsQml::TovrinTextsQml(QObject *parent)
    : QObject(parent)
{
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &TovrinTextsQml::changed);
}

} // namespace tovrin
