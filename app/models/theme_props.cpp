/*
 * Reads and writes the appearance settings and maps two older stored forms to the current ones.
 * The helpers first turn an old key into a word of today's enum, or null; enumFrom then parses the
 * word or keeps the default. The plain reader throws at the first bad value, and the safe reader
 * hands it to decodeSalvaging to keep what can be read.
 */
#include "models/theme_props.h"

#include "base/converter.h"
#include "base/json_read.h"
#include "models/record_hash.h"
#include "models/record_text.h"

namespace tovrin {

namespace {

/// The scheme variant of older versions becomes a colour style.
Json readColorStyle(const Json &json)
{
    // A present "colorStyle" wins even when it is null, and the old variant is then not looked at.
    if (json.contains("colorStyle")) {
        return json["colorStyle"];
    }
    const auto variant = json.find("schemeVariant");
    if (variant != json.end()) {
        if (*variant == "monochrome") {
            return "monochrome";
        }
        if (*variant == "tonalSpot" || *variant == "neutral") {
            return "soft";
        }
    }
    // Null makes enumFrom keep the default, so an unlisted variant ends as vivid.
    return nullptr;
}

/// The glass switch of older versions becomes a glass mode.
Json readLiquidGlass(const Json &json)
{
    const auto value = json.find("liquidGlass");
    if (value == json.end()) {
        return nullptr;
    }
    // An old true becomes "standard" and false "none"; a value that is not a boolean passes
    // through for enumFrom to judge.
    if (value->is_boolean()) {
        return value->get<bool>() ? "standard" : "none";
    }
    return *value;
}

// Only null gives the fallback; an unknown word throws, so damage is not mistaken for a missing
// key.
template <SharedEnum E> E enumFrom(const Json &value, std::string_view key, E fallback)
{
    return value.is_null() ? fallback : fromWordStrict<E>(jr::toString(value, key));
}

} // namespace

const QList<std::int64_t> &defaultPrimaryColors()
{
    static const QList<std::int64_t> colors{
        4280246015, 4289680094, 4294913365, 4294916912, 4294939904, 4294953984, 4281648985, 4287532691};
    return colors;
}

std::size_t TextScale::hash() const
{
    return hashFields(enable, scale);
}

QString TextScale::toString() const
{
    return RecordText("TextScale").field("enable", enable).field("scale", scale).str();
}

Json TextScale::toJson() const
{
    return Json{{"enable", enable}, {"scale", scale}};
}

TextScale TextScale::fromJson(const Json &json)
{
    if (json.is_null()) {
        return {};
    }
    jr::object(json, "textScale");
    TextScale scale;
    scale.enable = jr::boolOr(json, "enable", scale.enable);
    // The factor is kept as stored: 2.0 stays 2.0 here.
    scale.scale = jr::doubleOr(json, "scale", scale.scale);
    return scale;
}

std::size_t ThemeProps::hash() const
{
    // Equality is defaulted and picks up a new field by itself, but this list, toString, toJson
    // and fromJson must be extended by hand.
    return hashFields(
        primaryColor, primaryColors, themeMode, colorStyle, pureBlack, sidebarBlur, liquidGlass, textScale, fontFamily);
}

QString ThemeProps::toString() const
{
    return RecordText("ThemeProps")
        .field("primaryColor", primaryColor)
        .field("primaryColors", primaryColors)
        .field("themeMode", themeMode)
        .field("colorStyle", colorStyle)
        .field("pureBlack", pureBlack)
        .field("sidebarBlur", sidebarBlur)
        .field("liquidGlass", liquidGlass)
        .field("textScale", textScale)
        .field("fontFamily", fontFamily)
        .str();
}

Json ThemeProps::toJson() const
{
    return Json{
        {"primaryColor", primaryColor},
        {"primaryColors", primaryColors},
        {"themeMode", themeMode},
        {"colorStyle", colorStyle},
        {"pureBlack", pureBlack},
        {"sidebarBlur", sidebarBlur},
        {"liquidGlass", liquidGlass},
        {"textScale", textScale.toJson()},
        {"systemFontFamily", fontFamily},
    };
}

ThemeProps ThemeProps::fromJson(const Json &json)
{
    jr::object(json, "themeProps");
    ThemeProps props;
    // Assigned without a condition, so a missing key replaces the default seed with none.
    props.primaryColor = jr::optInt(json, "primaryColor");
    if (const Json *colors = jr::find(json, "primaryColors")) {
        if (!colors->is_array()) {
            jr::typeError(*colors, "a list of integers", "primaryColors");
        }
        // The member starts with the default colours, which must go before the stored ones are
        // added. A stored empty list therefore stays empty, while a missing key keeps the
        // defaults.
        props.primaryColors.clear();
        for (const Json &color : *colors) {
            props.primaryColors.append(jr::toInt(color, "primaryColors"));
        }
    }
    props.themeMode = enumFrom(json.value("themeMode", Json()), "themeMode", props.themeMode);
    props.colorStyle = enumFrom(readColorStyle(json), "colorStyle", props.colorStyle);
    props.pureBlack = jr::boolOr(json, "pureBlack", props.pureBlack);
    props.sidebarBlur = jr::boolOr(json, "sidebarBlur", props.sidebarBlur);
    props.liquidGlass = enumFrom(readLiquidGlass(json), "liquidGlass", props.liquidGlass);
    if (const Json *scale = jr::find(json, "textScale")) {
        props.textScale = TextScale::fromJson(*scale);
    }
    props.fontFamily = jr::optString(json, "systemFontFamily");
    return props;
}

ThemeProps ThemeProps::safeFromJson(const Json &json)
{
    if (json.is_null()) {
        // Null gives the default seed colour, whereas an empty map goes through fromJson and gives
        // none.
        return {};
    }
    return decodeSalvaging(QStringLiteral("theme settings"), json, &ThemeProps::fromJson);
}

} // namespace tovrin
