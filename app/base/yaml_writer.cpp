/*
 * Turns a Json tree into block-style YAML text. YamlWriter walks the tree recursively: entries()
 * and items() lay out non-empty containers, scalar() writes everything else and ends its line, so
 * the next entry begins on a fresh one. All of them append to one Output, whose blocks take()
 * joins once the walk is done. Keys are written plain only when the checks in the first half find
 * nothing that a reader could take differently; string values go out as a literal block or in
 * double quotes, never plain.
 */
#include "base/yaml_writer.h"

#include "base/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

namespace {

// `length` is the number of bytes to step over, at least 1 even for invalid input, so the scanning
// loops always move on.
struct CodePoint {
    char32_t value;
    int length;
    bool valid;
};

/// One code point of UTF-8 text. Anything that is not valid UTF-8 (an
/// encoded surrogate included) reads as one U+FFFD.
CodePoint decodeUtf8(const unsigned char *p, const unsigned char *end)
{
    // Reads the first byte without a check: p must lie before end.
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    int length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        smallest = 0x10000;
    } else {
        return {0xFFFD, 1, false};
    }
    for (int i = 1; i < length; ++i) {
        if (p + i >= end || (p[i] & 0xC0) != 0x80) {
            // The byte that broke the sequence is not consumed: E2 82 41 gives one U+FFFD of
            // length 2, and the 41 is then read on its own as 'A'.
            return {0xFFFD, i, false};
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (p[i] & 0x3F);
    }
    // `smallest` refuses overlong forms: C0 AF would decode to 0x2F, which needs only one byte and
    // is below 0x80.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {0xFFFD, length, false};
    }
    return {value, length, true};
}

bool needsEscape(char32_t cp)
{
    // Tab and line feed are exempt because a literal block can hold them as they are; quoted()
    // tests for them itself.
    return (cp < 0x20 && cp != 0x09 && cp != 0x0A) || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029
        || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF;
}

/// Whitespace as regular expressions understand it (\s).
bool isSpace(char32_t cp)
{
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A)
        || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

const unsigned char *bytes(std::string_view text)
{
    return reinterpret_cast<const unsigned char *>(text.data());
}

/// True when the text is valid UTF-8 and no code point of it needs an escape.
bool isCleanText(std::string_view text)
{
    const unsigned char *p = bytes(text);
    const unsigned char *end = p + text.size();
    while (p < end) {
        // Printable ASCII needs no decoding. 0x7F is left out of the shortcut so that
        // needsEscape() gets to refuse it.
        if (*p >= 0x20 && *p < 0x7F) {
            ++p;
            continue;
        }
        const CodePoint cp = decodeUtf8(p, end);
        if (!cp.valid || needsEscape(cp.value)) {
            return false;
        }
        p += cp.length;
    }
    return true;
}

/// The same few bytes, compared in place: these words are a handful of
/// characters, and a call to memcmp for each of them cost more than the
/// comparison (and, for some placements of the keys in memory, far more).
bool sameWord(std::string_view key, std::string_view word)
{
    if (key.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (key[i] != word[i]) {
            return false;
        }
    }
    return true;
}

/// A key that a reader would take as null, a boolean or a number.
bool readsAsNonString(std::string_view key)
{
    // Wider than what readYaml() resolves: "yes", "on" or "y" are plain text there, but YAML 1.1
    // readers take them as booleans.
    static constexpr std::string_view words[]
        = {"~", "null", "Null", "NULL", "y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No", "NO", "true", "True",
            "TRUE", "false", "False", "FALSE", "on", "On", "ON", "off", "Off", "OFF", "="};
    for (const std::string_view word : words) {
        if (sameWord(key, word)) {
            return true;
        }
    }
    std::string_view rest = key;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        rest.remove_prefix(1);
    }
    std::string_view afterDot = rest;
    if (!afterDot.empty() && afterDot[0] == '.') {
        afterDot.remove_prefix(1);
    }
    // A digit after an optional sign and dot is enough, whatever follows: "-.5" is caught, but so
    // are "1.2.3" and "0x1F". A key quoted without need still reads back as the same text.
    if (!afterDot.empty() && afterDot[0] >= '0' && afterDot[0] <= '9') {
        return true;
    }
    if (rest == ".inf" || rest == ".Inf" || rest == ".INF") {
        return true;
    }
    // Unlike infinity, NaN takes no sign, so the whole key is compared here and not `rest`.
    return key == ".nan" || key == ".NaN" || key == ".NAN";
}

/// A key that would not read back as this string when written plain.
bool isUnsafePlainKey(std::string_view key)
{
    // Held against the first character only: "a-b" can stay plain, while "-a" is quoted even
    // though YAML would accept it plain.
    static constexpr std::string_view indicators = "-?:,[]{}#&*!|>'\"%@`";
    const unsigned char *begin = bytes(key);
    const unsigned char *end = begin + key.size();
    const CodePoint first = decodeUtf8(begin, end);
    if (isSpace(first.value) || indicators.find(key[0]) != std::string_view::npos) {
        return true;
    }
    // "<<" plain is a merge key, and "..." or "---" at the start of a line
    // can end or start a document.
    if (key == "<<" || key.starts_with("...") || key.starts_with("---")) {
        return true;
    }
    // A final ':' would run into the one entries() adds, and ": " would end the key early. "a:b"
    // passes.
    if (key.back() == ':' || key.find('\t') != std::string_view::npos || key.find('\n') != std::string_view::npos
        || key.find(": ") != std::string_view::npos) {
        return true;
    }
    bool previousIsSpace = false;
    char32_t last = 0;
    for (const unsigned char *p = begin; p < end;) {
        const CodePoint cp = decodeUtf8(p, end);
        // '#' after whitespace starts a comment, so "a #b" must be quoted while "a#b" need not be.
        if (previousIsSpace && cp.value == '#') {
            return true;
        }
        previousIsSpace = isSpace(cp.value);
        last = cp.value;
        p += cp.length;
    }
    // Readers strip whitespace from the end of a plain scalar, so a key ending in it would come
    // back shorter.
    return isSpace(last);
}

bool isPlainKey(std::string_view key)
{
    // The empty test has to come first, since isUnsafePlainKey() reads the first and last
    // characters unchecked. isCleanText() adds what that check lets through: invalid UTF-8 and
    // control characters.
    return !key.empty() && !isUnsafePlainKey(key) && !readsAsNonString(key) && isCleanText(key);
}

// Whether literal() can write the text so that it reads back unchanged. Text on a single line is
// left to quoted().
bool fitsLiteral(std::string_view text)
{
    const auto firstLineFeed = text.find('\n');
    if (firstLineFeed == std::string_view::npos || firstLineFeed == 0) {
        return false;
    }
    // The two headers literal() uses keep one final line feed or none, so a second one would be
    // lost.
    if (text.ends_with("\n\n")) {
        return false;
    }
    // A reader takes the block's indentation from its first line, and leading whitespace there
    // would be counted into it.
    if (text[0] == ' ' || text[0] == '\t') {
        return false;
    }
    // This also turns away carriage returns, which a reader would normalise to line feeds inside a
    // block.
    return isCleanText(text);
}

bool isNonEmptyContainer(const Json &value)
{
    // Empty containers count as scalars and are written as {} or []; in block form nothing would
    // follow the ':' and the value would read as null.
    return (value.is_object() || value.is_array()) && !value.empty();
}

// Bytes, so never more characters than a reader's 1024-character limit for
// an implicit key, with room for the ':'.
constexpr std::size_t kLongestImplicitKey = 1000;

/// @brief The text being written, in blocks that are filled and never
/// moved, joined once at the end into the QByteArray of the exact size: a
/// growing single buffer would copy everything written so far at each step
/// (a large configuration runs to tens of megabytes).
class Output {
public:
    Output() { current_.reserve(blockSize); }

    Output &operator+=(char byte)
    {
        reserve(1);
        current_ += byte;
        return *this;
    }
    Output &operator+=(std::string_view text)
    {
        reserve(text.size());
        current_ += text;
        return *this;
    }
    void append(const char *from, const char *to)
    {
        *this += std::string_view(from, static_cast<std::size_t>(to - from));
    }
    void append(std::size_t count, char byte)
    {
        reserve(count);
        current_.append(count, byte);
    }
    /// Inserts at a position counted from the start of the whole text.
    void insert(std::size_t at, std::string_view text)
    {
        if (at < filled_) {
            // The position lies in an earlier block (a long key that began
            // there): everything from it on becomes the current block again.
            std::size_t start = filled_;
            // With earlier blocks of 100 and 50 bytes and at = 120, one round takes start from 150
            // to 100, and the text goes in at offset 20 of the rejoined block.
            while (start > at) {
                start -= blocks_.back().size();
                std::string tail = std::move(blocks_.back());
                blocks_.pop_back();
                tail += current_;
                current_ = std::move(tail);
            }
            filled_ = start;
        }
        // Everything behind the position shifts, so a size() noted earlier for a later place no
        // longer holds. entries() inserts before it writes the value, when no such position is in
        // use.
        current_.insert(at - filled_, text);
    }
    [[nodiscard]] std::size_t size() const { return filled_ + current_.size(); }

    QByteArray take()
    {
        // The array starts uninitialised and the copies below check no bounds, so filled_ must
        // equal the sum of the block sizes exactly.
        QByteArray bytes(static_cast<qsizetype>(size()), Qt::Uninitialized);
        char *to = bytes.data();
        for (const std::string &block : blocks_) {
            std::memcpy(to, block.data(), block.size());
            to += block.size();
        }
        std::memcpy(to, current_.data(), current_.size());
        return bytes;
    }

private:
    static constexpr std::size_t blockSize = 256 * 1024;

    // Makes sure the next append fits into current_ without reallocating, closing it as a block if
    // it does not. One appended text is therefore never split over two blocks.
    void reserve(std::size_t more)
    {
        if (current_.size() + more <= current_.capacity()) {
            return;
        }
        // Counted before the move, which leaves the size of current_ unspecified.
        filled_ += current_.size();
        blocks_.push_back(std::move(current_));
        current_ = std::string();
        // A text larger than blockSize gets a buffer of its own size.
        current_.reserve(std::max(blockSize, more));
    }

    std::vector<std::string> blocks_;
    std::size_t filled_ = 0;
    std::string current_;
};

// `indent` is the column at which a container's lines start, or the one a literal block's text is
// indented to. The buffer is not cleared between calls, so a writer serves one document.
class YamlWriter {
public:
    void document(const Json &value)
    {
        if (value.is_object() && !value.empty()) {
            entries(value, 0, false);
        } else if (value.is_array() && !value.empty()) {
            items(value, 0, false);
        } else {
            scalar(value, 2);
        }
    }

    [[nodiscard]] QByteArray take() { return buffer_.take(); }

private:
    // With `inlineFirst` the first entry continues a line on which items() has just written "- ";
    // the other entries are indented by the two columns that marker takes, which lines their keys
    // up with the first.
    void entries(const Json &map, int indent, bool inlineFirst)
    {
        bool first = true;
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!(first && inlineFirst)) {
                writeIndent(indent);
            }
            first = false;
            const std::size_t keyStart = buffer_.size();
            key(it.key());
            // Measured as written, with quotes and escapes: a key of 600 line feeds takes 1202
            // bytes and so gets the explicit form.
            if (buffer_.size() - keyStart > kLongestImplicitKey) {
                // Readers take an implicit key only up to 1024 characters:
                // a longer one goes in the explicit form, its value on the
                // next line.
                buffer_.insert(keyStart, "? ");
                buffer_ += '\n';
                // The ':' of an explicit entry has to stand in the same column as its '?'.
                writeIndent(indent);
            }
            buffer_ += ':';
            const Json &value = it.value();
            if (isNonEmptyContainer(value)) {
                buffer_ += '\n';
                if (value.is_object()) {
                    entries(value, indent + 2, false);
                } else {
                    items(value, indent + 2, false);
                }
            } else {
                buffer_ += ' ';
                scalar(value, indent + 2);
            }
        }
    }

    void items(const Json &list, int indent, bool inlineFirst)
    {
        bool first = true;
        for (const Json &item : list) {
            if (!(first && inlineFirst)) {
                writeIndent(indent);
            }
            first = false;
            buffer_ += "- ";
            if (isNonEmptyContainer(item)) {
                if (item.is_object()) {
                    entries(item, indent + 2, true);
                } else {
                    // Nested lists share a line: [[1, 2]] becomes "- - 1" and, below it, "  - 2".
                    items(item, indent + 2, true);
                }
            } else {
                scalar(item, indent + 2);
            }
        }
    }

    void scalar(const Json &value, int indent)
    {
        // Strings are never written plain, so the texts "true" and "12" do not come back as a
        // boolean and a number.
        if (value.is_string()) {
            const std::string &text = value.get_ref<const std::string &>();
            if (fitsLiteral(text)) {
                literal(text, indent);
            } else {
                quoted(text);
            }
        } else if (value.is_object()) {
            buffer_ += "{}";
        } else if (value.is_array()) {
            buffer_ += "[]";
        } else {
            plain(value);
        }
        // Ends the line for every kind of value; literal() counts on it to finish its last line.
        buffer_ += '\n';
    }

    void plain(const Json &value)
    {
        // The longest 64-bit integers take 20 characters, sign included, so to_chars cannot run
        // out of room and its error code is not tested.
        char digits[32];
        switch (value.type()) {
        case Json::value_t::null:
            buffer_ += "null";
            return;
        case Json::value_t::boolean:
            buffer_ += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::number_integer: {
            const auto result = std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>());
            buffer_.append(digits, result.ptr);
            return;
        }
        case Json::value_t::number_unsigned: {
            const auto result = std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>());
            buffer_.append(digits, result.ptr);
            return;
        }
        case Json::value_t::number_float: {
            const double number = value.get<double>();
            if (std::isnan(number)) {
                buffer_ += ".nan";
            } else if (std::isinf(number)) {
                buffer_ += number > 0 ? ".inf" : "-.inf";
            } else {
                buffer_ += doubleToText(number);
            }
            return;
        }
        default:
            // scalar() has already dealt with strings and containers, so only a kind of value that
            // none of the cases covers ends here.
            throw std::invalid_argument(std::string("a ") + value.type_name() + " value has no YAML form");
        }
    }

    void key(const std::string &text)
    {
        if (isPlainKey(text)) {
            buffer_ += text;
        } else {
            quoted(text);
        }
    }

    void quoted(std::string_view text)
    {
        buffer_ += '"';
        const unsigned char *p = bytes(text);
        const unsigned char *end = p + text.size();
        // `run` is the first byte not yet written. Unchanged stretches are copied in one piece:
        // for a"b, flush writes a, the escaped quote follows, and the last flush writes b.
        const unsigned char *run = p;
        const auto flush = [&](const unsigned char *upTo) {
            buffer_.append(reinterpret_cast<const char *>(run), reinterpret_cast<const char *>(upTo));
        };
        while (p < end) {
            const unsigned char byte = *p;
            if (byte >= 0x20 && byte < 0x7F) {
                if (byte == '"' || byte == '\\') {
                    flush(p);
                    buffer_ += '\\';
                    buffer_ += static_cast<char>(byte);
                    run = ++p;
                } else {
                    ++p;
                }
                continue;
            }
            const CodePoint cp = decodeUtf8(p, end);
            // Inside quotes, tab and line feed are escaped as well.
            if (cp.valid && cp.value >= 0x20 && !needsEscape(cp.value)) {
                p += cp.length;
                continue;
            }
            flush(p);
            if (cp.valid) {
                escape(cp.value);
            } else {
                // The bytes of U+FFFD in UTF-8. The invalid input is replaced, not kept, so such a
                // text does not read back as it was.
                buffer_ += "\xEF\xBF\xBD";
            }
            p += cp.length;
            run = p;
        }
        flush(p);
        buffer_ += '"';
    }

    // The values sent here are those below 0x20 and those needsEscape() names, none above 0xFFFF,
    // so the four digits of the last form are enough.
    void escape(char32_t unit)
    {
        static constexpr char hex[] = "0123456789abcdef";
        switch (unit) {
        case 0x00:
            buffer_ += "\\0";
            return;
        case 0x07:
            buffer_ += "\\a";
            return;
        case 0x08:
            buffer_ += "\\b";
            return;
        case 0x09:
            buffer_ += "\\t";
            return;
        case 0x0A:
            buffer_ += "\\n";
            return;
        case 0x0B:
            buffer_ += "\\v";
            return;
        case 0x0C:
            buffer_ += "\\f";
            return;
        case 0x0D:
            buffer_ += "\\r";
            return;
        case 0x1B:
            buffer_ += "\\e";
            return;
        case 0x85:
            buffer_ += "\\N";
            return;
        case 0x2028:
            buffer_ += "\\L";
            return;
        case 0x2029:
            buffer_ += "\\P";
            return;
        default:
            break;
        }
        if (unit <= 0xFF) {
            buffer_ += "\\x";
            buffer_ += hex[(unit >> 4) & 0xF];
            buffer_ += hex[unit & 0xF];
        } else {
            buffer_ += "\\u";
            // Highest digit first: 0xFEFF gives f, e, f, f at shifts 12, 8, 4 and 0.
            for (int shift = 12; shift >= 0; shift -= 4) {
                buffer_ += hex[(unit >> shift) & 0xF];
            }
        }
    }

    void literal(std::string_view text, int indent)
    {
        if (text.ends_with('\n')) {
            buffer_ += '|';
            // The final line feed is taken off here and put back by scalar(): "a\nb\n" at indent 2
            // gives "|", then "  a" and "  b", each on its own line.
            text.remove_suffix(1);
        } else {
            buffer_ += "|-";
        }
        // Empty lines stay without indentation.
        while (true) {
            const auto lineFeed = text.find('\n');
            // Without a further line feed the count is npos, and the piece is all that remains.
            const std::string_view piece = text.substr(0, lineFeed);
            buffer_ += '\n';
            if (!piece.empty()) {
                writeIndent(indent);
                buffer_ += piece;
            }
            if (lineFeed == std::string_view::npos) {
                break;
            }
            text.remove_prefix(lineFeed + 1);
        }
    }

    void writeIndent(int count) { buffer_.append(static_cast<size_t>(count), ' '); }

    Output buffer_;
};

} // namespace

QByteArray writeYaml(const Json &value)
{
    // A writer for each call, so calls share no state; if document() throws, the partial text goes
    // with it.
    YamlWriter writer;
    writer.document(value);
    return writer.take();
}

} // namespace tovrin
