#pragma once

// @brief The catalogue's keys as an enumeration, with the fixed facts of each
// key (name, parameters, English and Chinese texts), all expanded from
// message_table.inc.

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tovrin {

/// One enumerator per catalogue key, in catalogue order.
enum class MessageId : int {
#define TOVRIN_MESSAGE(id, en, zh) id,
#define TOVRIN_MESSAGE_1(id, k1, p1, en, zh) id,
#define TOVRIN_MESSAGE_2(id, k1, p1, k2, p2, en, zh) id,
#define TOVRIN_MESSAGE_3(id, k1, p1, k2, p2, k3, p3, en, zh) id,
#define TOVRIN_PLURAL(id, p1, enOne, enOther, zh) id,
#include "l10n/message_table.inc"
};

/// How an argument is turned into text.
enum class MessageParamKind { Int, Text, Value };

struct MessageParam {
    std::string_view name;
    MessageParamKind kind = MessageParamKind::Text;
};

/// The fixed facts of one key. For a plural message `english` is the text for
/// every count but one and `englishOne` the text for one.
struct MessageInfo {
    std::string_view key;
    std::array<MessageParam, 3> params{};
    int arity = 0;
    bool plural = false;
    const char *english = "";
    const char *englishOne = nullptr;
    const char *chinese = "";
};

namespace catalogue_detail {

// "delete" cannot be a member name, so its identifier carries an underscore.
constexpr std::string_view keyOf(std::string_view identifier)
{
    return identifier.ends_with('_') ? identifier.substr(0, identifier.size() - 1) : identifier;
}

} // namespace catalogue_detail

inline constexpr std::array kMessageInfos = {
#define TOVRIN_MESSAGE(id, en, zh) MessageInfo{catalogue_detail::keyOf(#id), {}, 0, false, en, nullptr, zh},
#define TOVRIN_MESSAGE_1(id, k1, p1, en, zh)                                                                           \
    MessageInfo{catalogue_detail::keyOf(#id), {{{#p1, MessageParamKind::k1}}}, 1, false, en, nullptr, zh},
#define TOVRIN_MESSAGE_2(id, k1, p1, k2, p2, en, zh)                                                                   \
    MessageInfo{catalogue_detail::keyOf(#id), {{{#p1, MessageParamKind::k1}, {#p2, MessageParamKind::k2}}}, 2, false,  \
        en, nullptr, zh},
#define TOVRIN_MESSAGE_3(id, k1, p1, k2, p2, k3, p3, en, zh)                                                           \
    MessageInfo{catalogue_detail::keyOf(#id),                                                                          \
        {{{#p1, MessageParamKind::k1}, {#p2, MessageParamKind::k2}, {#p3, MessageParamKind::k3}}}, 3, false, en,       \
        nullptr, zh},
#define TOVRIN_PLURAL(id, p1, enOne, enOther, zh)                                                                      \
    MessageInfo{catalogue_detail::keyOf(#id), {{{#p1, MessageParamKind::Int}}}, 1, true, enOther, enOne, zh},
#include "l10n/message_table.inc"
};

inline constexpr std::size_t kMessageCount = kMessageInfos.size();

[[nodiscard]] constexpr const MessageInfo &messageInfoOf(MessageId id)
{
    return kMessageInfos[static_cast<std::size_t>(id)];
}

/// The key's name as it stands in the catalogue ("delete", "emptyTip").
[[nodiscard]] QString messageKey(MessageId id);

/// The id of a key name, or none for a name that is no key.
[[nodiscard]] std::optional<MessageId> messageIdOf(QStringView key);

} // namespace tovrin
