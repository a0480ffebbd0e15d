#include "entries.h"

#include "base/json_read.h"
#include "database/column_codecs.h"

#include <QByteArray>

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin::fuzz {

namespace {

/// The stored value the input stands for. The first byte says its kind: "n"
/// NULL, "i" an integer and "r" a real written as text after it ("r1e19"),
/// "t" the text after it; any other makes the whole input a text. Numbers
/// that do not parse give no value.
std::optional<SqlValue> storedValue(std::string_view input)
{
    const char kind = input.empty() ? 't' : input.front();
    const std::string_view rest = input.empty() ? input : input.substr(1);
    switch (kind) {
    case 'n':
        return SqlValue{};
    case 'i': {
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (error != std::errc() || end != rest.data() + rest.size()) {
            return std::nullopt;
        }
        return SqlValue{value};
    }
    case 'r': {
        // strtod reads "inf" and "nan" too, which SQLite hands back for a
        // REAL that overflowed (NaN it stores as NULL, but the reader must
        // not care).
        const std::string text(rest);
        char *end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size()) {
            return std::nullopt;
        }
        return SqlValue{value};
    }
    case 't':
        return SqlValue{textOf(rest)};
    default:
        return SqlValue{textOf(input)};
    }
}

/// Reads the value into a field (nullable or not), writes the field back and
/// reads that again: the second read must write the same stored value, and
/// equal the first read unless the codec gives NULL a meaning of its own
/// (default overrides are stored as NULL and read back as none). An
/// undecodable value is a documented result (the row is skipped or fails).
template <class Codec, bool Nullable> void roundTrip(const SqlValue &stored, const char *name)
{
    using Field = FieldType<Codec, Nullable>;
    std::optional<Field> first;
    try {
        first = readField<Codec, Field>(&stored, "fuzz", name);
    } catch (const RowDecodeError &) {
        return;
    } catch (const Json::exception &) {
        return;
    } catch (const JsonTypeError &) {
        return;
    }
    (void)fieldJson<Codec>(*first);
    (void)fieldText<Codec>(*first);
    const SqlValue written = writeField<Codec>(*first);
    if (!Nullable && !HandlesNull<Codec> && isNull(written)) {
        fail("a NOT NULL field wrote NULL", name);
    }
    Field second;
    try {
        second = readField<Codec, Field>(&written, "fuzz", name);
    } catch (const std::exception &error) {
        fail("a written value does not read back", std::string(name) + ": " + error.what());
    }
    if (writeField<Codec>(second) != written) {
        fail("a value writes differently after a read", name);
    }
    if constexpr (!HandlesNull<Codec>) {
        if (!(second == *first)) {
            fail("a value reads back differently after a write", name);
        }
    }
}

template <class Codec> void bothKinds(const SqlValue &stored, const char *name)
{
    roundTrip<Codec, false>(stored, name);
    roundTrip<Codec, true>(stored, name);
}

} // namespace

void dbCodecs(std::string_view input)
{
    const std::optional<SqlValue> stored = storedValue(input);
    if (!stored) {
        return;
    }
    bothKinds<IntCodec>(*stored, "int");
    bothKinds<BoolCodec>(*stored, "bool");
    bothKinds<TextCodec>(*stored, "text");
    bothKinds<DateTimeCodec>(*stored, "date-time");
    bothKinds<EnumCodec<ProfileType>>(*stored, "ProfileType");
    bothKinds<EnumCodec<ExtendType>>(*stored, "ExtendType");
    bothKinds<EnumCodec<RuleAction>>(*stored, "RuleAction");
    bothKinds<EnumCodec<ProviderKind>>(*stored, "ProviderKind");
    bothKinds<EnumCodec<RuleProviderBehavior>>(*stored, "RuleProviderBehavior");
    bothKinds<EnumCodec<RuleProviderFormat>>(*stored, "RuleProviderFormat");
    bothKinds<StringMapConverter>(*stored, "string map");
    bothKinds<StringListConverter>(*stored, "string list");
    bothKinds<StringSetConverter>(*stored, "string set");
    bothKinds<JsonMapConverter>(*stored, "json map");
    bothKinds<IconSetIconsConverter>(*stored, "icon set icons");
    bothKinds<ProfileOverridesConverter>(*stored, "profile overrides");
    bothKinds<SubscriptionInfoConverter>(*stored, "subscription info");
}

} // namespace tovrin::fuzz
