/*
 * Gives the app bar's records value behaviour: equality, hashing, log text and copies with some
 * fields replaced. Callbacks and glyphs are compared and hashed by address, texts and flags by
 * value. Each hash mixes the same fields that its operator== compares, so equal records hash
 * alike. AppBarState relies on the comparison and hash of the search state it holds, so a change
 * in there shows in the outer record too.
 */
#include "ui/models/app_bar_records.h"

#include "models/record_text.h"

namespace tovrin {

namespace {

// Distinct per record type, so that records of different types with equal
// fields still hash apart.
constexpr std::size_t iconButtonTypeSeed = 0x1c0b;
constexpr std::size_t searchStateTypeSeed = 0x5ea7;
constexpr std::size_t appBarTypeSeed = 0xa9b7;

// Hashes the address, in step with the pointer comparisons in operator==; two separate callables
// with the same body count as different.
std::size_t handleHash(const void *handle)
{
    return std::hash<const void *>{}(handle);
}

// Qualified hashing: in a unity batch another file's tovrin::qHash overload
// would hide the global ones.
void appBarMix(std::size_t &seed, std::size_t value)
{
    // Folding the shifted seed back in makes the result depend on the order in which fields are
    // mixed. The sum may wrap, which is well defined for unsigned values.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t appBarTextHash(const std::optional<QString> &text)
{
    // The constant keeps a present text whose own hash is 0 apart from an absent one.
    return text ? ::qHash(*text) ^ 0x51ed27ULL : 0;
}

std::size_t appBarFlagHash(const std::optional<bool> &flag)
{
    // Absent, false and true get three values because operator== tells them apart, even though
    // selected() reads absent as false.
    return flag ? (*flag ? 1231 : 1237) : 0;
}

// A callable has no readable form; its presence is what a log needs.
QString callbackText(const void *handle)
{
    return handle != nullptr ? QStringLiteral("Closure") : QStringLiteral("null");
}

// Sums the glyph up by its shape count and mirroring, so different glyphs can read the same in a
// log.
QString glyphText(const Glyph &glyph)
{
    return QStringLiteral("Glyph(shapes: %1, mirror: %2)")
        .arg(glyph.shapes.size())
        .arg(glyph.mirror ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

// Keeps the glyph's address and not a copy, so the glyph must outlive this record and every copy
// made from it.
IconButtonData::IconButtonData(const Glyph &glyph, VoidCallback onPressed, std::optional<QString> tooltip,
    bool isLoading, std::optional<bool> isSelected)
    : glyph_(&glyph)
    , onPressed_(std::move(onPressed))
    , tooltip_(std::move(tooltip))
    , isLoading_(isLoading)
    , isSelected_(isSelected)
{
}

bool IconButtonData::operator==(const IconButtonData &other) const
{
    return this == &other
        || (glyph_ == other.glyph_ && onPressed_ == other.onPressed_ && tooltip_ == other.tooltip_
            && isLoading_ == other.isLoading_ && isSelected_ == other.isSelected_);
}

std::size_t IconButtonData::hash() const
{
    std::size_t seed = iconButtonTypeSeed;
    appBarMix(seed, handleHash(glyph_));
    appBarMix(seed, handleHash(onPressed_.get()));
    appBarMix(seed, appBarTextHash(tooltip_));
    appBarMix(seed, appBarFlagHash(isLoading_));
    appBarMix(seed, appBarFlagHash(isSelected_));
    return seed;
}

QString IconButtonData::toString() const
{
    return RecordText("IconButtonData")
        .field("glyph", glyphText(*glyph_))
        .field("onPressed", callbackText(onPressed_.get()))
        .field("tooltip", tooltip_)
        .field("isLoading", isLoading_)
        .field("isSelected", isSelected_)
        .str();
}

IconButtonData IconButtonData::copyWith(const Glyph *glyph, CopyField<VoidCallback> onPressed,
    CopyField<QString> tooltip, std::optional<bool> isLoading, CopyField<bool> isSelected) const
{
    // For the nested optionals, {} or std::nullopt keeps the old value, while
    // std::optional<QString>{} removes the tooltip. onPressed is stored as a plain handle, so
    // removing it means a null handle, which disables the button.
    return IconButtonData(glyph != nullptr ? *glyph : *glyph_,
        onPressed ? onPressed->value_or(VoidCallback{}) : onPressed_, tooltip ? *tooltip : tooltip_,
        isLoading.value_or(isLoading_), isSelected ? *isSelected : isSelected_);
}

AppBarSearchState::AppBarSearchState(SearchCallback onSearch, std::optional<QString> query)
    : onSearch_(std::move(onSearch))
    , query_(std::move(query))
{
}

bool AppBarSearchState::operator==(const AppBarSearchState &other) const
{
    return this == &other || (onSearch_ == other.onSearch_ && query_ == other.query_);
}

std::size_t AppBarSearchState::hash() const
{
    std::size_t seed = searchStateTypeSeed;
    appBarMix(seed, handleHash(onSearch_.get()));
    appBarMix(seed, appBarTextHash(query_));
    return seed;
}

QString AppBarSearchState::toString() const
{
    return RecordText("AppBarSearchState")
        .field("onSearch", callbackText(onSearch_.get()))
        .field("query", query_)
        .str();
}

AppBarSearchState AppBarSearchState::copyWith(std::optional<SearchCallback> onSearch, CopyField<QString> query) const
{
    // The single optional lets onSearch be swapped for another handle, even a null one, but gives
    // it no absent state.
    return AppBarSearchState(onSearch ? *onSearch : onSearch_, query ? *query : query_);
}

AppBarState::AppBarState(std::optional<AppBarSearchState> searchState)
    : searchState_(std::move(searchState))
{
}

bool AppBarState::operator==(const AppBarState &other) const
{
    // Two absent search states are equal; an absent and a present one are not.
    return this == &other || searchState_ == other.searchState_;
}

std::size_t AppBarState::hash() const
{
    std::size_t seed = appBarTypeSeed;
    appBarMix(seed, searchState_ ? searchState_->hash() : 0);
    return seed;
}

QString AppBarState::toString() const
{
    return RecordText("AppBarState").field("searchState", searchState_).str();
}

AppBarState AppBarState::copyWith(CopyField<AppBarSearchState> searchState) const
{
    // The search state is replaced as a whole; to change only its query, copy the
    // AppBarSearchState first and pass the result in.
    return AppBarState(searchState ? *searchState : searchState_);
}

} // namespace tovrin
