#include "plugins/tray/tray_codec.h"

#include "base/json.h"

#include <QVariantMap>

namespace tovrin {

TrayMenuItem TrayMenuItem::separator()
{
    return {};
}

TrayMenuItem TrayMenuItem::action(QString label, std::function<void()> onActivate, bool enabled)
{
    TrayMenuItem item;
    item.kind = Kind::action;
    item.label = std::move(label);
    item.enabled = enabled;
    item.onSelect = std::move(onActivate);
    return item;
}

TrayMenuItem TrayMenuItem::checkbox(
    QString label, bool checked, std::function<void()> onChanged, std::optional<QString> detail, bool enabled)
{
    TrayMenuItem item;
    item.kind = Kind::checkbox;
    item.label = std::move(label);
    item.checked = checked;
    item.onSelect = std::move(onChanged);
    item.detail = std::move(detail);
    item.enabled = enabled;
    return item;
}

TrayMenuItem TrayMenuItem::submenu(
    QString label, std::vector<TrayMenuItem> items, std::optional<QString> detail, bool enabled)
{
    TrayMenuItem item;
    item.kind = Kind::submenu;
    item.label = std::move(label);
    item.items = std::move(items);
    item.detail = std::move(detail);
    item.enabled = enabled;
    return item;
}

namespace {

// The wire map and the signature's JSON are written side by side, so the
// JSON keeps each kind's key order (a QVariantMap sorts its keys).
struct Encoder {
    qint64 nextId = TrayCodec::firstId;
    QHash<qint64, TrayMenuItem> items;

    void encodeList(const std::vector<TrayMenuItem> &list, QVariantList &maps, Json &json)
    {
        json = Json::array();
        maps.reserve(static_cast<qsizetype>(list.size()));
        for (const TrayMenuItem &item : list) {
            QVariantMap map;
            Json entry;
            encodeItem(item, map, entry);
            maps.append(map);
            json.push_back(std::move(entry));
        }
    }

    void encodeItem(const TrayMenuItem &item, QVariantMap &map, Json &json)
    {
        const qint64 id = nextId++;
        items.insert(id, item);
        const auto put = [&](const char *key, const QVariant &value, Json jsonValue) {
            map.insert(QLatin1String(key), value);
            json[key] = std::move(jsonValue);
        };
        put("id", id, id);
        const bool hasDetail = item.detail.has_value() && !item.detail->isEmpty();
        switch (item.kind) {
        case TrayMenuItem::Kind::separator:
            put("type", QStringLiteral("separator"), "separator");
            return;
        case TrayMenuItem::Kind::submenu: {
            put("type", QStringLiteral("submenu"), "submenu");
            put("label", item.label, item.label);
            if (hasDetail) {
                put("detail", *item.detail, *item.detail);
            }
            put("enabled", item.enabled, item.enabled);
            QVariantList children;
            Json childJson;
            encodeList(item.items, children, childJson);
            put("items", children, std::move(childJson));
            return;
        }
        case TrayMenuItem::Kind::checkbox:
            put("type", QStringLiteral("checkbox"), "checkbox");
            put("label", item.label, item.label);
            if (hasDetail) {
                put("detail", *item.detail, *item.detail);
            }
            put("enabled", item.enabled, item.enabled);
            put("checked", item.checked, item.checked);
            return;
        case TrayMenuItem::Kind::action:
            put("type", QStringLiteral("action"), "action");
            put("label", item.label, item.label);
            put("enabled", item.enabled, item.enabled);
            return;
        }
    }
};

} // namespace

EncodedTray TrayCodec::encode(const TraySpec &spec)
{
    Encoder encoder;
    EncodedTray out;
    out.toolTip = spec.toolTip;
    Json menu;
    encoder.encodeList(spec.menu, out.menu, menu);
    Json signature;
    signature["icon"]["asset"] = spec.icon.asset;
    signature["icon"]["isTemplate"] = spec.icon.isTemplate;
    signature["icon"]["size"] = spec.icon.size;
    signature["icon"]["position"] = "leading";
    signature["toolTip"] = spec.toolTip;
    signature["menu"] = std::move(menu);
    out.json = toJsonText(signature);
    out.items = std::move(encoder.items);
    return out;
}

} // namespace tovrin
