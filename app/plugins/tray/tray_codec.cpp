/*
 * Builds menu rows and turns a tray description into its signature, its rows by id and, on
 * request, the maps for the host. One Encoder walks the menu recursively, appending to a single
 * JSON text and drawing ids from a single counter, so text, maps and rows agree on the numbering.
 * The signature holds what is displayed but not the callbacks, so the caller has to take over the
 * new rows even when two signatures match.
 */
#include "plugins/tray/tray_codec.h"

#include <QVariantMap>

namespace tovrin {

// The defaults of TrayMenuItem already describe a separator.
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

// The callback gets no argument, so it is not told the new state; the check mark sent to the host
// comes from the checked flag of the description.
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

// No callback is set, as the rows inside carry their own.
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

// The signature is written as text directly, in each kind's key order and in
// the compact form of the JSON writer elsewhere (non-ASCII kept as UTF-8): a
// rebuild that changes nothing costs this walk and one comparison.
void appendJsonString(QByteArray &out, const QString &text)
{
    out.append('"');
    // Works on UTF-8 bytes: the characters that need an escape are all single bytes, so the parts
    // of a longer sequence pass through unchanged.
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            // Where char is signed, bytes from 0x80 up are negative and would count as control
            // characters without the cast.
            if (static_cast<unsigned char>(c) < 0x20) {
                out.append("\\u00");
                out.append("0123456789abcdef"[(c >> 4) & 0xf]);
                out.append("0123456789abcdef"[c & 0xf]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

// Writes the signature and, when asked, the wire maps side by side.
struct Encoder {
    bool withMenu = true;
    // Shared by all nesting levels, which keeps ids unique across the whole menu.
    qint64 nextId = TrayCodec::firstId;
    QHash<qint64, TrayMenuItem> items;
    QByteArray json;

    void key(const char *name)
    {
        json.append('"');
        json.append(name);
        json.append("\":");
    }
    void put(QVariantMap &map, const char *name, const QString &value)
    {
        // The comma comes first without a check, so put may only follow a key already written;
        // encodeItem opens each object with the id for this.
        json.append(',');
        key(name);
        appendJsonString(json, value);
        if (withMenu) {
            map.insert(QLatin1String(name), value);
        }
    }
    // A plain string literal as the value would pick this overload, since a pointer converts to
    // bool before it converts to QString. Text has to be passed as a QString.
    void put(QVariantMap &map, const char *name, bool value)
    {
        json.append(',');
        key(name);
        json.append(value ? "true" : "false");
        if (withMenu) {
            map.insert(QLatin1String(name), value);
        }
    }

    void encodeList(const std::vector<TrayMenuItem> &list, QVariantList &maps)
    {
        json.append('[');
        if (withMenu) {
            maps.reserve(static_cast<qsizetype>(list.size()));
        }
        bool first = true;
        for (const TrayMenuItem &item : list) {
            if (!first) {
                json.append(',');
            }
            first = false;
            QVariantMap map;
            encodeItem(item, map);
            if (withMenu) {
                maps.append(map);
            }
        }
        json.append(']');
    }

    // Appends one object to the text and fills the map with the same keys. A separator that comes
    // first gives {"id":1024,"type":"separator"}.
    void encodeItem(const TrayMenuItem &item, QVariantMap &map)
    {
        // Taken before the children are encoded: a submenu with two rows gets 1024, its rows 1025
        // and 1026, and the row after it 1027.
        const qint64 id = nextId++;
        // Done without the maps as well, because the caller needs the new callbacks even when it
        // sends nothing.
        items.insert(id, item);
        json.append('{');
        key("id");
        json.append(QByteArray::number(id));
        if (withMenu) {
            map.insert(QStringLiteral("id"), id);
        }
        // Indexed by the value of Kind, so the names must stay in the order of that enumeration.
        static constexpr const char *types[] = {"separator", "action", "checkbox", "submenu"};
        put(map, "type", QString::fromLatin1(types[static_cast<int>(item.kind)]));
        if (item.kind != TrayMenuItem::Kind::separator) {
            put(map, "label", item.label);
            // An empty detail counts as none, so switching between the two does not change the
            // signature. An action's detail is not written at all.
            const bool hasDetail
                = item.kind != TrayMenuItem::Kind::action && item.detail.has_value() && !item.detail->isEmpty();
            if (hasDetail) {
                put(map, "detail", *item.detail);
            }
            put(map, "enabled", item.enabled);
        }
        if (item.kind == TrayMenuItem::Kind::checkbox) {
            put(map, "checked", item.checked);
        } else if (item.kind == TrayMenuItem::Kind::submenu) {
            json.append(',');
            key("items");
            QVariantList children;
            // The children write into the same text, between this row's key and its closing brace.
            encodeList(item.items, children);
            if (withMenu) {
                map.insert(QStringLiteral("items"), children);
            }
        }
        json.append('}');
    }
};

} // namespace

EncodedTray TrayCodec::encode(const TrayDescription &description, bool withMenu)
{
    Encoder encoder;
    encoder.withMenu = withMenu;
    QByteArray &json = encoder.json;
    // Room for a usual menu without regrowing; a longer text still grows as needed.
    json.reserve(4096);
    json.append("{\"icon\":{\"asset\":");
    appendJsonString(json, description.icon.asset);
    json.append(",\"isTemplate\":");
    json.append(description.icon.isTemplate ? "true" : "false");
    json.append(",\"size\":");
    json.append(QByteArray::number(description.icon.size));
    json.append(",\"position\":\"leading\"},\"toolTip\":");
    appendJsonString(json, description.toolTip);
    json.append(",\"menu\":");
    EncodedTray out;
    out.toolTip = description.toolTip;
    encoder.encodeList(description.menu, out.menu);
    json.append('}');
    // Moved out only after the last append, since json is a reference to this same buffer.
    out.json = std::move(encoder.json);
    out.items = std::move(encoder.items);
    return out;
}

} // namespace tovrin
