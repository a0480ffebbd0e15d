#include "core/json_decoder.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <utility>
#include <vector>

namespace tovrin {

namespace {

/// @brief Reads JSON text straight into the tree, without a token stream or
/// per-value callbacks in between: a core answer of several megabytes is
/// read once, every string copied once, every object sized once.
///
/// It accepts exactly what the library's strict parser accepts (a leading
/// byte-order mark, the four white-space characters, no comments, strict
/// UTF-8, escapes with paired surrogates) and gives numbers the same kinds:
/// an integer that fits is signed when negative and unsigned otherwise, and
/// anything else is a double, which must be finite. Nesting is kept on a
/// stack of its own, so no depth of input can exhaust the call stack.
class JsonTextReader {
public:
    JsonTextReader(const char *data, std::size_t size)
        : begin_(data)
        , at_(data)
        , end_(data + size)
    {
    }

    Json read()
    {
        if (end_ - at_ >= 3 && std::memcmp(at_, "\xEF\xBB\xBF", 3) == 0) {
            at_ += 3;
        }
        Json value;
        while (true) {
            skipSpace();
            // A value starts here: a container opens a level, anything else
            // is read whole.
            const char c = peek();
            if (c == '{' || c == '[') {
                ++at_;
                skipSpace();
                const bool object = c == '{';
                if (peek() == (object ? '}' : ']')) {
                    ++at_;
                    value = object ? Json::object() : Json::array();
                } else {
                    levels_.push_back(Level{object, scratch_.size(), {}, {}, 0});
                    if (object) {
                        readKey(levels_.back().key);
                    } else {
                        levels_.back().array = Json::array();
                    }
                    continue;
                }
            } else {
                value = readScalar();
            }
            // The value is whole: it goes into its container, and every
            // container it completes goes into the one around it.
            while (true) {
                if (levels_.empty()) {
                    skipSpace();
                    // The library's parser takes a NUL byte for the end of
                    // the text (text from C strings ends so), and so does this.
                    if (at_ != end_ && *at_ != '\0') {
                        fail("unexpected text after the value");
                    }
                    return value;
                }
                Level &level = levels_.back();
                place(level, std::move(value));
                skipSpace();
                const char next = peek();
                if (next == ',') {
                    ++at_;
                    if (level.object) {
                        skipSpace();
                        readKey(level.key);
                    }
                    break;
                }
                if (next != (level.object ? '}' : ']')) {
                    fail(level.object ? "expected ',' or '}'" : "expected ',' or ']'");
                }
                ++at_;
                value = close(level);
                levels_.pop_back();
            }
        }
    }

private:
    /// One of 64 bits standing for a key's length and end bytes.
    static std::uint64_t signOf(const std::string &key)
    {
        const std::size_t mix = key.empty()
            ? 0
            : key.size() * 7 + static_cast<unsigned char>(key.front()) * 3 + static_cast<unsigned char>(key.back());
        return std::uint64_t(1) << (mix & 63);
    }

    struct Level {
        bool object;
        /// Where this object's entries begin in the scratch list.
        std::size_t mark;
        /// The key of the value being read.
        std::string key;
        /// The list being filled, or a wide object's map.
        Json array;
        /// The signs of the keys gathered so far.
        std::uint64_t seen = 0;
    };

    // An object's entries gather in one scratch list shared by all levels
    // (an object's entries sit above those of the objects around it) and
    // become the object when it closes, sized once. Past this many, an
    // object moves into its own map, whose index settles repeated keys.
    static constexpr std::size_t kScratchEntries = 24;

    [[noreturn]] void fail(const std::string &what) const
    {
        const auto position = static_cast<std::size_t>(at_ - begin_);
        throw Json::parse_error::create(101, position, "syntax error at byte " + std::to_string(position) + ": " + what,
            static_cast<const Json *>(nullptr));
    }

    [[nodiscard]] char peek() const { return at_ == end_ ? '\0' : *at_; }

    void skipSpace()
    {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) {
            ++at_;
        }
    }

    void readKey(std::string &key)
    {
        if (peek() != '"') {
            fail("expected a key");
        }
        key = readString();
        skipSpace();
        if (peek() != ':') {
            fail("expected ':'");
        }
        ++at_;
    }

    // A key given twice keeps its first place and takes the last value.
    void place(Level &level, Json &&value)
    {
        if (!level.object) {
            level.array.get_ref<Json::array_t &>().push_back(std::move(value));
            return;
        }
        if (!level.array.is_null()) {
            auto &map = level.array.get_ref<Json::object_t &>();
            const auto [it, added] = map.emplace(std::move(level.key), std::move(value));
            if (!added) {
                it->second = std::move(value);
            }
            return;
        }
        // A key is looked for only when one like it (same length and ends)
        // came before: keys are nearly always new.
        const std::uint64_t sign = signOf(level.key);
        if ((level.seen & sign) != 0) {
            for (std::size_t i = level.mark; i < scratch_.size(); ++i) {
                if (scratch_[i].first == level.key) {
                    scratch_[i].second = std::move(value);
                    return;
                }
            }
        }
        level.seen |= sign;
        scratch_.emplace_back(std::move(level.key), std::move(value));
        if (scratch_.size() - level.mark > kScratchEntries) {
            level.array = Json::object();
            auto &map = level.array.get_ref<Json::object_t &>();
            map.reserve(2 * kScratchEntries);
            for (std::size_t i = level.mark; i < scratch_.size(); ++i) {
                map.emplaceNew(std::move(scratch_[i].first), std::move(scratch_[i].second));
            }
            scratch_.resize(level.mark);
        }
    }

    Json close(Level &level)
    {
        if (!level.object || !level.array.is_null()) {
            return std::move(level.array);
        }
        Json object = Json::object();
        auto &map = object.get_ref<Json::object_t &>();
        map.reserve(scratch_.size() - level.mark);
        for (std::size_t i = level.mark; i < scratch_.size(); ++i) {
            map.emplaceNew(std::move(scratch_[i].first), std::move(scratch_[i].second));
        }
        scratch_.resize(level.mark);
        return object;
    }

    Json readScalar()
    {
        switch (peek()) {
        case '"':
            return Json(readString());
        case 't':
            readWord("true");
            return Json(true);
        case 'f':
            readWord("false");
            return Json(false);
        case 'n':
            readWord("null");
            return Json(nullptr);
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return readNumber();
        default:
            fail(at_ == end_ ? "unexpected end of input" : "expected a value");
        }
    }

    void readWord(const char *word)
    {
        const std::size_t length = std::strlen(word);
        if (static_cast<std::size_t>(end_ - at_) < length || std::memcmp(at_, word, length) != 0) {
            fail("invalid literal");
        }
        at_ += length;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    Json readNumber()
    {
        const char *start = at_;
        bool integral = true;
        if (*at_ == '-') {
            ++at_;
        }
        if (peek() == '0') {
            ++at_;
        } else if (isDigit(peek())) {
            while (isDigit(peek())) {
                ++at_;
            }
        } else {
            fail("invalid number");
        }
        if (peek() == '.') {
            integral = false;
            ++at_;
            if (!isDigit(peek())) {
                fail("invalid number");
            }
            while (isDigit(peek())) {
                ++at_;
            }
        }
        if (peek() == 'e' || peek() == 'E') {
            integral = false;
            ++at_;
            if (peek() == '+' || peek() == '-') {
                ++at_;
            }
            if (!isDigit(peek())) {
                fail("invalid number");
            }
            while (isDigit(peek())) {
                ++at_;
            }
        }
        const bool negative = *start == '-';
        const char *digits = negative ? start + 1 : start;
        const auto count = static_cast<std::size_t>(at_ - digits);
        if (integral && count <= 18) {
            // Eighteen digits never overflow: no library call needed.
            std::uint64_t magnitude = 0;
            for (const char *p = digits; p != at_; ++p) {
                magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p - '0');
            }
            if (negative) {
                return Json(-static_cast<std::int64_t>(magnitude));
            }
            return Json(magnitude);
        }
        const std::string token(start, at_);
        if (integral) {
            errno = 0;
            char *stop = nullptr;
            if (negative) {
                const long long value = std::strtoll(token.c_str(), &stop, 10);
                if (errno == 0) {
                    return Json(static_cast<std::int64_t>(value));
                }
            } else {
                const unsigned long long value = std::strtoull(token.c_str(), &stop, 10);
                if (errno == 0) {
                    return Json(static_cast<std::uint64_t>(value));
                }
            }
        }
        // The text has a '.' whatever the process's locale says.
        static const locale_t plain = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
        const double value = ::strtod_l(token.c_str(), nullptr, plain);
        if (!std::isfinite(value)) {
            fail("number out of range: " + token);
        }
        return Json(value);
    }

    [[nodiscard]] unsigned hexDigit(char c) const
    {
        if (c >= '0' && c <= '9') {
            return static_cast<unsigned>(c - '0');
        }
        if (c >= 'a' && c <= 'f') {
            return static_cast<unsigned>(c - 'a' + 10);
        }
        if (c >= 'A' && c <= 'F') {
            return static_cast<unsigned>(c - 'A' + 10);
        }
        fail("invalid \\u escape");
    }

    unsigned readHex4()
    {
        if (end_ - at_ < 4) {
            fail("invalid \\u escape");
        }
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            value = value * 16 + hexDigit(*at_++);
        }
        return value;
    }

    static void appendUtf8(std::string &out, unsigned code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // One UTF-8 sequence of two to four bytes at `at_` (its lead byte
    // already known not to be ASCII), checked as RFC 3629 has it: no
    // overlong forms, no surrogates, nothing past U+10FFFF.
    void skipUtf8Sequence()
    {
        const auto byte = [this](std::size_t i) { return at_ + i < end_ ? static_cast<unsigned char>(at_[i]) : 0u; };
        const unsigned lead = byte(0);
        const auto inRange = [](unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; };
        std::size_t length = 0;
        if (inRange(lead, 0xC2, 0xDF)) {
            length = inRange(byte(1), 0x80, 0xBF) ? 2 : 0;
        } else if (lead == 0xE0) {
            length = inRange(byte(1), 0xA0, 0xBF) && inRange(byte(2), 0x80, 0xBF) ? 3 : 0;
        } else if (inRange(lead, 0xE1, 0xEC) || inRange(lead, 0xEE, 0xEF)) {
            length = inRange(byte(1), 0x80, 0xBF) && inRange(byte(2), 0x80, 0xBF) ? 3 : 0;
        } else if (lead == 0xED) {
            length = inRange(byte(1), 0x80, 0x9F) && inRange(byte(2), 0x80, 0xBF) ? 3 : 0;
        } else if (lead == 0xF0) {
            length
                = inRange(byte(1), 0x90, 0xBF) && inRange(byte(2), 0x80, 0xBF) && inRange(byte(3), 0x80, 0xBF) ? 4 : 0;
        } else if (inRange(lead, 0xF1, 0xF3)) {
            length
                = inRange(byte(1), 0x80, 0xBF) && inRange(byte(2), 0x80, 0xBF) && inRange(byte(3), 0x80, 0xBF) ? 4 : 0;
        } else if (lead == 0xF4) {
            length
                = inRange(byte(1), 0x80, 0x8F) && inRange(byte(2), 0x80, 0xBF) && inRange(byte(3), 0x80, 0xBF) ? 4 : 0;
        }
        if (length == 0) {
            fail("invalid UTF-8 in a string");
        }
        at_ += length;
    }

    std::string readString()
    {
        ++at_; // the opening quote
        const char *run = at_;
        std::string out;
        bool escaped = false;
        while (true) {
            if (at_ == end_) {
                fail("unterminated string");
            }
            const auto c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                break;
            }
            if (c < 0x20) {
                fail("control character in a string");
            }
            if (c >= 0x80) {
                skipUtf8Sequence();
                continue;
            }
            if (c != '\\') {
                ++at_;
                continue;
            }
            // An escape: the plain run before it is copied, then the escape.
            out.append(run, at_);
            escaped = true;
            ++at_;
            if (at_ == end_) {
                fail("unterminated string");
            }
            switch (*at_++) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned code = readHex4();
                if (code >= 0xDC00 && code <= 0xDFFF) {
                    fail("a low surrogate without a high one");
                }
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') {
                        fail("a high surrogate without a low one");
                    }
                    at_ += 2;
                    const unsigned low = readHex4();
                    if (low < 0xDC00 || low > 0xDFFF) {
                        fail("a high surrogate without a low one");
                    }
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, code);
                break;
            }
            default:
                fail("invalid escape");
            }
            run = at_;
        }
        if (!escaped) {
            std::string plain(run, at_);
            ++at_; // the closing quote
            return plain;
        }
        out.append(run, at_);
        ++at_; // the closing quote
        return out;
    }

    const char *begin_;
    const char *at_;
    const char *end_;
    std::vector<Level> levels_;
    std::vector<std::pair<std::string, Json>> scratch_;
};

} // namespace

Json decodeJsonStrict(const char *data, std::size_t size)
{
    return JsonTextReader(data, size).read();
}

} // namespace tovrin
