/*
 * Serves one override list row to QML. Titles, counts and check messages are worked out per call
 * from the current localizations, so a loaded locale only needs titleChanged to be emitted. Edits
 * from the map editor pass through submitMap to the binding.
 */
#include "views/overrides/override_row.h"

#include "l10n/locale_notifier.h"

#include <QJSValue>

namespace tovrin {

OverrideRow::OverrideRow(Kind kind, std::function<QString(const AppLocalizations &)> title, QObject *parent)
    : QObject(parent)
    , kind_(kind)
    , title_(std::move(title))
{
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &OverrideRow::titleChanged);
}

QString OverrideRow::title() const
{
    return title_ ? title_(currentAppLocalizations()) : QString();
}

void OverrideRow::setOptions(QVariantList options, QStringList names)
{
    options_ = std::move(options);
    optionNames_ = std::move(names);
}

std::optional<QString> OverrideRow::check(const QString &entry) const
{
    if (!validator_) {
        return std::nullopt;
    }
    return validator_(entry, currentAppLocalizations());
}

QVariant OverrideRow::validate(const QString &entry) const
{
    const std::optional<QString> message = check(entry);
    return message ? QVariant(*message) : QVariant();
}

QString OverrideRow::optionText(const QVariant &option) const
{
    // Both sizes bound the index: with four options and three names, the fourth option falls
    // through to its own toString().
    for (qsizetype index = 0; index < options_.size() && index < optionNames_.size(); ++index) {
        if (options_.at(index) == option) {
            return optionNames_.at(index);
        }
    }
    return option.toString();
}

QString OverrideRow::countText(const QVariant &entries) const
{
    const AppLocalizations &l10n = currentAppLocalizations();
    const qsizetype count = entries.toList().size();
    return count == 0 ? l10n.none() : l10n.itemsCount(count);
}

void OverrideRow::submitMap(const QVariant &result)
{
    // A JavaScript value from QML can arrive wrapped in QJSValue; unwrapping turns an array into
    // the QVariantList that the next check demands.
    const QVariant map = result.typeId() == qMetaTypeId<QJSValue>() ? result.value<QJSValue>().toVariant() : result;
    if (binding_ == nullptr || map.typeId() != QMetaType::QVariantList) {
        return;
    }
    binding_->write(map);
}

} // namespace tovrin
