/*
 * Carries a setting's value between its provider and a QML row. A write passes through the stored
 * writer and leaves value_ alone; value_ changes only in setValue(), which the provider
 * subscription calls. The ordered text map travels as a list of two-element lists.
 */
#include "views/settings_rows/setting_binding.h"

namespace tovrin {

QVariant SettingVariant<QList<std::pair<QString, QString>>>::to(const QList<std::pair<QString, QString>> &map)
{
    QVariantList pairs;
    pairs.reserve(map.size());
    for (const auto &[key, value] : map) {
        pairs.append(QVariant(QStringList{key, value}));
    }
    return pairs;
}

std::optional<QList<std::pair<QString, QString>>> SettingVariant<QList<std::pair<QString, QString>>>::from(
    const QVariant &value)
{
    if (!value.canConvert<QVariantList>()) {
        return std::nullopt;
    }
    QList<std::pair<QString, QString>> map;
    for (const QVariant &entry : value.toList()) {
        const QStringList pair = entry.toStringList();
        // One malformed entry rejects the whole map, so a partial map is never returned. Order and
        // repeated keys are kept, as pairs are only appended.
        if (pair.size() != 2) {
            return std::nullopt;
        }
        map.append({pair[0], pair[1]});
    }
    return map;
}

void SettingBinding::write(const QVariant &value)
{
    if (write_) {
        write_(value);
    }
}

void SettingBinding::setValue(QVariant value)
{
    // QVariant can call values of different types equal, such as int 1 and double 1.0, so the type
    // is compared too.
    if (value_ == value && value_.typeId() == value.typeId()) {
        return;
    }
    value_ = std::move(value);
    emit valueChanged();
}

SettingBinding *networkToggle(ProviderContainer &container, std::function<bool(const NetworkProps &)> select,
    std::function<NetworkProps(const NetworkProps &, const bool &)> apply, QObject *parent)
{
    return SettingBinding::create(
        container, networkSettingProvider.select(std::move(select)), networkWriter<bool>(std::move(apply)), parent);
}

} // namespace tovrin
