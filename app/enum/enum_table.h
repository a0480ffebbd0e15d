#pragma once

// The word tables behind every shared enumeration.
//
// Each enumeration has one constexpr table (EnumInfo<E>::table), one entry per
// member in declaration order, giving
//   - name: the member name (the database and the text form use it),
//   - word: what reaches the settings document and record JSON,
//   - coreWord: what the core sees in its configuration.
// A word or core word left out means "the same as the name" (or the word); an
// explicit "" is a real, empty word. The helpers below are the only code that
// reads the tables.

#include "base/json.h"
#include "base/json_read.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace tovrin {

template <typename E> struct EnumEntry {
    E value;
    std::string_view name;
    std::string_view word = {};
    std::string_view coreWord = {};

    // A default string_view has no data, unlike the literal "": that tells
    // "not given" apart from the empty word.
    [[nodiscard]] constexpr std::string_view jsonWord() const { return word.data() == nullptr ? name : word; }
    [[nodiscard]] constexpr std::string_view core() const { return coreWord.data() == nullptr ? jsonWord() : coreWord; }
};

/// Specialised once per enumeration with `typeName` and `table`.
template <typename E> struct EnumInfo;

template <typename E>
concept SharedEnum = std::is_enum_v<E> && requires
{
    {
        EnumInfo<E>::typeName
        } -> std::convertible_to<std::string_view>;
    EnumInfo<E>::table;
};

/// True when every entry sits at its member's position; checked at compile time
/// for every table, so a table can never drift from its declaration.
template <typename E> constexpr bool enumTableInOrder()
{
    const auto &table = EnumInfo<E>::table;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(table[i].value) != i || table[i].name.empty()) {
            return false;
        }
    }
    return true;
}

/// A word that is not in an enumeration's table. The message lists what is.
/// In a record's JSON such a word is a value of the wrong kind, so it is a
/// JsonTypeError: readers that document JsonTypeError cover it.
class EnumWordError : public JsonTypeError {
public:
    using JsonTypeError::JsonTypeError;

    [[noreturn]] void rethrowWithin(std::string_view outer) const override
    {
        throw EnumWordError(joinPath(outer, path()), problem());
    }
};

namespace enum_detail {

inline QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

template <typename E> constexpr const EnumEntry<E> &entryOf(E value)
{
    return EnumInfo<E>::table.at(static_cast<std::size_t>(value));
}

inline bool equals(std::string_view ascii, QStringView word)
{
    if (static_cast<qsizetype>(ascii.size()) != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        if (word[static_cast<qsizetype>(i)] != QChar::fromLatin1(ascii[i])) {
            return false;
        }
    }
    return true;
}

template <typename E, typename Field> std::optional<E> find(QStringView word, Field field)
{
    for (const auto &entry : EnumInfo<E>::table) {
        if (equals(field(entry), word)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

template <typename E> [[noreturn]] void unknownWord(QStringView word)
{
    std::string known;
    for (const auto &entry : EnumInfo<E>::table) {
        if (!known.empty()) {
            known += ", ";
        }
        known += entry.jsonWord();
    }
    throw EnumWordError("\"" + word.toString().toStdString() + "\" is not one of the supported values of "
        + std::string(EnumInfo<E>::typeName) + ": " + known);
}

} // namespace enum_detail

/// Position of the member, from 0.
template <SharedEnum E> [[nodiscard]] constexpr int enumIndex(E value)
{
    return static_cast<int>(value);
}

/// Number of members.
template <SharedEnum E> [[nodiscard]] constexpr int enumCount()
{
    return static_cast<int>(EnumInfo<E>::table.size());
}

/// Every member, in declaration order.
template <SharedEnum E> [[nodiscard]] QList<E> enumValues()
{
    QList<E> out;
    out.reserve(enumCount<E>());
    for (const auto &entry : EnumInfo<E>::table) {
        out.append(entry.value);
    }
    return out;
}

/// The member name ("fakeIp").
template <SharedEnum E> [[nodiscard]] QString enumName(E value)
{
    return enum_detail::text(enum_detail::entryOf(value).name);
}

/// The word of the settings document and record JSON ("fake-ip").
template <SharedEnum E> [[nodiscard]] QString toWord(E value)
{
    return enum_detail::text(enum_detail::entryOf(value).jsonWord());
}

/// The word the core sees ("fake-ip"; "DOMAIN-SUFFIX" for a rule type).
template <SharedEnum E> [[nodiscard]] QString toCoreWord(E value)
{
    return enum_detail::text(enum_detail::entryOf(value).core());
}

/// The text form: the enumeration's name, ".", the member name.
template <SharedEnum E> [[nodiscard]] QString enumToString(E value)
{
    return enum_detail::text(EnumInfo<E>::typeName) + QLatin1Char('.') + enumName(value);
}

/// The member with exactly this word (letter case counts), or none.
template <SharedEnum E> [[nodiscard]] std::optional<E> fromWord(QStringView word)
{
    return enum_detail::find<E>(word, [](const EnumEntry<E> &e) { return e.jsonWord(); });
}

/// The member with exactly this word, or the fallback.
template <SharedEnum E> [[nodiscard]] E fromWordOr(QStringView word, E fallback)
{
    return fromWord<E>(word).value_or(fallback);
}

/// The member with exactly this word; throws EnumWordError otherwise.
template <SharedEnum E> [[nodiscard]] E fromWordStrict(QStringView word)
{
    if (auto value = fromWord<E>(word)) {
        return *value;
    }
    enum_detail::unknownWord<E>(word);
}

/// The member with exactly this core word, or none.
template <SharedEnum E> [[nodiscard]] std::optional<E> fromCoreWord(QStringView word)
{
    return enum_detail::find<E>(word, [](const EnumEntry<E> &e) { return e.core(); });
}

/// The member with exactly this member name (the database's form), or none.
template <SharedEnum E> [[nodiscard]] std::optional<E> fromName(QStringView name)
{
    return enum_detail::find<E>(name, [](const EnumEntry<E> &e) { return e.name; });
}

} // namespace tovrin

// JSON: a member is written as its word; reading an unknown word or a non-text
// value throws (the salvaging readers catch and fall back where they must).
namespace nlohmann {

template <typename E> struct adl_serializer<E, std::enable_if_t<tovrin::SharedEnum<E>>> {
    template <typename BasicJson> static void to_json(BasicJson &j, const E &value)
    {
        j = std::string(tovrin::enum_detail::entryOf(value).jsonWord());
    }
    template <typename BasicJson> static void from_json(const BasicJson &j, E &value)
    {
        if (!j.is_string()) {
            throw tovrin::EnumWordError("a " + std::string(tovrin::EnumInfo<E>::typeName) + " must be a text, not "
                + std::string(j.type_name()));
        }
        value = tovrin::fromWordStrict<E>(
            QString::fromStdString(j.template get_ref<const typename BasicJson::string_t &>()));
    }
};

} // namespace nlohmann

/// One table entry inside an EnumInfo specialisation that declares `using E = ...;`.
/// The member name is spelled once, so the text can never differ from the identifier.
#define TOVRIN_MEMBER(member, ...)                                                                                     \
    ::tovrin::EnumEntry<E>                                                                                             \
    {                                                                                                                  \
        E::member, #member __VA_OPT__(, ) __VA_ARGS__                                                                  \
    }
