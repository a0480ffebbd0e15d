/*
 * Passes each load on as signals and remembers the name to tell a reload from a change.
 */
#include "l10n/locale_notifier.h"

namespace tovrin {

LocaleNotifier &LocaleNotifier::instance()
{
    static LocaleNotifier notifier;
    return notifier;
}

void LocaleNotifier::notifyLoaded(const QString &localeName)
{
    const bool changed = localeName != last_;
    // Stored before emitting, so a slot that reports another load compares against this name.
    last_ = localeName;
    emit localeLoaded(localeName);
    if (changed) {
        emit localeChanged(localeName);
    }
}

} // namespace tovrin
