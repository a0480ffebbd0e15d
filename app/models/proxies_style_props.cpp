/*
 * Converts the display settings of the proxy lists to and from JSON, and to text and a hash. Type,
 * sort type and layout are read through jr::enumOr(), which throws on an unknown word, whereas
 * icon style and card type go through word tables that also take older words and fall back instead
 * of throwing.
 */
#include "models/proxies_style_props.h"

#include "models/record_hash.h"
#include "models/record_read.h"
#include "models/record_text.h"

namespace tovrin {

namespace {

// N is deduced from the table, so a row can be added without updating a count. A value that is not
// text skips the loop and gives the fallback.
template <typename E, std::size_t N>
E matchWord(const Json &value, const std::pair<const char *, E> (&words)[N], E fallback)
{
    if (value.is_string()) {
        // get_ref() throws when the value is not a string, so the kind check has to come first.
        const std::string &word = value.get_ref<const std::string &>();
        for (const auto &[text, member] : words) {
            if (word == text) {
                return member;
            }
        }
    }
    return fallback;
}

} // namespace

ProxyCardType proxyCardTypeSafeFromJson(const Json &value)
{
    static const std::pair<const char *, ProxyCardType> words[] = {
        {"loose", ProxyCardType::loose},
        {"expand", ProxyCardType::loose},
        {"standard", ProxyCardType::standard},
        {"shrink", ProxyCardType::standard},
        {"compact", ProxyCardType::compact},
        {"min", ProxyCardType::compact},
    };
    return matchWord(value, words, ProxyCardType::standard);
}

ProxiesIconStyle proxiesIconStyleSafeFromJson(const Json &value)
{
    // "standard" is an older word for filled here but a current word in the card type table, so
    // the two tables cannot be merged.
    static const std::pair<const char *, ProxiesIconStyle> words[] = {
        {"filled", ProxiesIconStyle::filled},
        {"standard", ProxiesIconStyle::filled},
        {"plain", ProxiesIconStyle::plain},
        {"icon", ProxiesIconStyle::plain},
        {"hidden", ProxiesIconStyle::hidden},
        {"none", ProxiesIconStyle::hidden},
    };
    return matchWord(value, words, ProxiesIconStyle::filled);
}

std::size_t ProxiesStyleProps::hash() const
{
    return hashFields(type, sortType, layout, iconStyle, cardType, hideTimeoutProxies);
}

QString ProxiesStyleProps::toString() const
{
    return RecordText("ProxiesStyleProps")
        .field("type", type)
        .field("sortType", sortType)
        .field("layout", layout)
        .field("iconStyle", iconStyle)
        .field("cardType", cardType)
        .field("hideTimeoutProxies", hideTimeoutProxies)
        .str();
}

Json ProxiesStyleProps::toJson() const
{
    return Json{
        {"type", type},
        {"sortType", sortType},
        {"layout", layout},
        {"iconStyle", iconStyle},
        {"cardType", cardType},
        {"hideTimeoutProxies", hideTimeoutProxies},
    };
}

ProxiesStyleProps ProxiesStyleProps::fromJson(const Json &json)
{
    // Null yields the member defaults and has to return before the kind check below.
    if (json.is_null()) {
        return {};
    }
    jr::object(json, "proxiesStyleProps");
    // The fallbacks passed below are read from this fresh object, so the defaults are kept in one
    // place, the member initialisers.
    ProxiesStyleProps props;
    props.type = jr::enumOr(json, "type", props.type);
    props.sortType = jr::enumOr(json, "sortType", props.sortType);
    props.layout = jr::enumOr(json, "layout", props.layout);
    // A missing key keeps the default and an unknown word gives the table's fallback; both are
    // filled, so the two cases agree.
    if (const Json *iconStyle = jr::find(json, "iconStyle")) {
        props.iconStyle = proxiesIconStyleSafeFromJson(*iconStyle);
    }
    if (const Json *cardType = jr::find(json, "cardType")) {
        props.cardType = proxyCardTypeSafeFromJson(*cardType);
    }
    props.hideTimeoutProxies = jr::boolOr(json, "hideTimeoutProxies", props.hideTimeoutProxies);
    return props;
}

} // namespace tovrin
