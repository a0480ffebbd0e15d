#include "base/yaml_reader.h"

#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tovrin {

namespace {

// Deeper documents are refused: nothing legitimate nests this far, and it
// keeps every later walk over the tree (writer included) safe.
constexpr std::size_t maxDepth = 512;

// Aliases may add this many values and bytes on top of what the text itself
// holds; an alias bomb stops here with an error instead of eating memory.
constexpr std::uint64_t aliasValueAllowance = 1'000'000;
constexpr std::uint64_t aliasByteAllowance = 64ull * 1024 * 1024;

std::string positionText(int line, int column)
{
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

[[noreturn]] void fail(const std::string &problem, const yaml_mark_t &mark, const std::string &more = {})
{
    const int line = static_cast<int>(mark.line) + 1;
    const int column = static_cast<int>(mark.column) + 1;
    throw YamlError(problem + " at " + positionText(line, column) + more, line, column);
}

[[noreturn]] void failParser(const yaml_parser_t &parser, std::string_view text)
{
    const std::string problem = parser.problem ? parser.problem : "unreadable YAML";
    if (parser.error == YAML_READER_ERROR) {
        // The reader reports a byte offset, not a position.
        const std::size_t offset = std::min<std::size_t>(parser.problem_offset, text.size());
        int line = 1;
        int column = 1;
        for (std::size_t i = 0; i < offset; ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte == '\n') {
                ++line;
                column = 1;
            } else if ((byte & 0xC0) != 0x80) {
                ++column;
            }
        }
        std::string message = problem;
        if (parser.problem_value != -1) {
            char value[16];
            std::snprintf(value, sizeof value, " #x%02X", static_cast<unsigned>(parser.problem_value));
            message += value;
        }
        throw YamlError(message + " at " + positionText(line, column), line, column);
    }
    if (parser.error == YAML_MEMORY_ERROR) {
        throw YamlError("out of memory while reading YAML", 0, 0);
    }
    const int line = static_cast<int>(parser.problem_mark.line) + 1;
    const int column = static_cast<int>(parser.problem_mark.column) + 1;
    std::string message = problem + " at " + positionText(line, column);
    if (parser.context) {
        message += " (" + std::string(parser.context) + " at "
            + positionText(
                static_cast<int>(parser.context_mark.line) + 1, static_cast<int>(parser.context_mark.column) + 1)
            + ")";
    }
    throw YamlError(message, line, column);
}

bool isDigits(std::string_view s, bool (*accept)(char))
{
    if (s.empty()) {
        return false;
    }
    for (const char c : s) {
        if (!accept(c)) {
            return false;
        }
    }
    return true;
}

bool isDecimal(char c)
{
    return c >= '0' && c <= '9';
}
bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}
bool isHex(char c)
{
    return isDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool looksLikeFloat(std::string_view s)
{
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && isDecimal(s[i])) {
            ++i;
        }
        return i - start;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (digits() == 0) {
            return false;
        }
    } else {
        if (digits() == 0) {
            return false;
        }
        if (i < s.size() && s[i] == '.') {
            ++i;
            digits();
        }
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            return false;
        }
    }
    return i == s.size();
}

std::optional<Json> readInteger(std::string_view s)
{
    std::string_view body = s;
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (!isDigits(body, isDecimal)) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), magnitude);
    if (result.ec != std::errc()) {
        return std::nullopt; // too large: read as a float instead
    }
    if (negative) {
        constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
        if (magnitude > limit) {
            return std::nullopt;
        }
        return Json(
            magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude));
    }
    if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return Json(static_cast<std::int64_t>(magnitude));
    }
    return Json(magnitude);
}

std::optional<Json> readBased(std::string_view digits, int base, bool (*accept)(char))
{
    if (!isDigits(digits, accept)) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return Json(value);
}

std::optional<Json> readFloat(std::string_view s)
{
    if (s == ".nan" || s == ".NaN" || s == ".NAN") {
        return Json(std::numeric_limits<double>::quiet_NaN());
    }
    std::string_view body = s;
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body == ".inf" || body == ".Inf" || body == ".INF") {
        return Json(negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
    }
    if (!looksLikeFloat(s)) {
        return std::nullopt;
    }
    double value = 0;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    if (result.ec != std::errc() || result.ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    return Json(negative ? -value : value);
}

std::optional<Json> readNull(std::string_view s)
{
    if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") {
        return Json(nullptr);
    }
    return std::nullopt;
}

std::optional<Json> readBool(std::string_view s)
{
    if (s == "true" || s == "True" || s == "TRUE") {
        return Json(true);
    }
    if (s == "false" || s == "False" || s == "FALSE") {
        return Json(false);
    }
    return std::nullopt;
}

std::optional<Json> readInt(std::string_view s)
{
    if (s.starts_with("0x")) {
        return readBased(s.substr(2), 16, isHex);
    }
    if (s.starts_with("0o")) {
        return readBased(s.substr(2), 8, isOctal);
    }
    return readInteger(s);
}

/// The core schema's reading of a plain scalar.
Json resolvePlain(std::string_view s)
{
    // Most plain scalars are names and addresses: a first character that
    // begins no null, boolean or number settles them as text at once.
    if (!s.empty()) {
        switch (s.front()) {
        case '~':
        case 'n':
        case 'N':
        case 't':
        case 'T':
        case 'f':
        case 'F':
        case '+':
        case '-':
        case '.':
            break;
        default:
            if (!isDecimal(s.front())) {
                return Json(std::string(s));
            }
        }
    }
    if (auto value = readNull(s)) {
        return *value;
    }
    if (auto value = readBool(s)) {
        return *value;
    }
    if (auto value = readInt(s)) {
        return *value;
    }
    if (auto value = readFloat(s)) {
        return *value;
    }
    return Json(std::string(s));
}

struct Weight {
    std::uint64_t values = 0;
    std::uint64_t bytes = 0;
};

void weigh(const Json &value, Weight &weight)
{
    ++weight.values;
    if (value.is_string()) {
        weight.bytes += value.get_ref<const std::string &>().size();
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            weight.bytes += it.key().size();
            weigh(it.value(), weight);
        }
    } else if (value.is_array()) {
        for (const Json &item : value) {
            weigh(item, weight);
        }
    }
}

struct Anchored {
    std::shared_ptr<const Json> value;
    Weight weight;
};

struct Frame {
    // The open value's entries gather here and move into a value of exact
    // size when it closes: the buffers stay with the frame's depth, so a
    // document of many small mappings grows no vector entry by entry.
    Json::object_t entries;
    Json::array_t items;
    bool isMap = false;
    std::string anchor;
    // A mapping between a key and its value.
    bool haveKey = false;
    bool keyIsMerge = false;
    std::string key;
    yaml_mark_t keyMark{};
    // Keys that came in through "<<": an explicit key may replace them.
    std::unordered_set<std::string> merged;
    // The line of each entry's key, by entry position, for naming the first
    // occurrence of a duplicate key.
    std::vector<int> keyLines;
};

/// One parser event as the tree builder needs it. Its texts (anchor, tag,
/// value, those present, in this order) stand one after the other in the
/// batch's text buffer, from `start`: offsets, since the buffer grows while
/// the batch fills.
struct BufferedEvent {
    std::size_t start = 0;
    std::size_t anchorLength = 0;
    std::size_t tagLength = 0;
    std::size_t valueLength = 0;
    yaml_mark_t mark{};
    yaml_event_type_t type = YAML_NO_EVENT;
    std::uint8_t style = YAML_ANY_SCALAR_STYLE;
    bool hasAnchor = false;
    bool hasTag = false;

    [[nodiscard]] std::string_view anchor(const std::string &texts) const
    {
        return std::string_view(texts).substr(start, anchorLength);
    }
    [[nodiscard]] std::string_view tag(const std::string &texts) const
    {
        return std::string_view(texts).substr(start + anchorLength, tagLength);
    }
    [[nodiscard]] std::string_view value(const std::string &texts) const
    {
        return std::string_view(texts).substr(start + anchorLength + tagLength, valueLength);
    }
};

class TreeBuilder {
public:
    explicit TreeBuilder(std::string_view text)
        : text_(text)
    {
        if (!yaml_parser_initialize(&parser_)) {
            throw YamlError("out of memory while reading YAML", 0, 0);
        }
        yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char *>(text.data()), text.size());
        batch_.reserve(batchSize);
    }
    ~TreeBuilder() { yaml_parser_delete(&parser_); }
    TreeBuilder(const TreeBuilder &) = delete;
    TreeBuilder &operator=(const TreeBuilder &) = delete;

    /// The parser runs a batch of events ahead of the building, their texts
    /// copied out, instead of taking turns with it event by event: LibYAML
    /// allocates and frees several buffers per scalar, which then come back
    /// to it at once, and its working memory stays in the cache. Taking
    /// turns, the tree's allocations took those freed buffers, and on a
    /// 17 MB document the parser's part took about a third longer than the
    /// parser alone.
    Json run()
    {
        while (true) {
            const bool parsed = fillBatch();
            for (const BufferedEvent &event : batch_) {
                switch (event.type) {
                case YAML_SCALAR_EVENT:
                    scalar(event);
                    break;
                case YAML_SEQUENCE_START_EVENT:
                case YAML_MAPPING_START_EVENT:
                    open(event);
                    break;
                case YAML_SEQUENCE_END_EVENT:
                case YAML_MAPPING_END_EVENT:
                    close(event.mark);
                    break;
                case YAML_ALIAS_EVENT:
                    alias(event);
                    break;
                case YAML_DOCUMENT_END_EVENT:
                case YAML_STREAM_END_EVENT:
                    // Only the first document counts, as for the core.
                    drainToStreamEnd(event.type == YAML_STREAM_END_EVENT);
                    return std::move(root_);
                default:
                    break;
                }
            }
            // What came before a parser error is built first, so a fault
            // found there is the one reported, as when building event by event.
            if (!parsed) {
                failParser(parser_, text_);
            }
        }
    }

private:
    // Events per batch: a few tens of kilobytes with their texts; smaller
    // batches give back part of the gain.
    static constexpr std::size_t batchSize = 256;

    /// Parses up to a batch of the events the builder uses, up to and
    /// including the first document's end; false on a parser error.
    bool fillBatch()
    {
        batch_.clear();
        texts_.clear();
        while (batch_.size() < batchSize) {
            yaml_event_t event;
            if (!yaml_parser_parse(&parser_, &event)) {
                return false;
            }
            struct Owner {
                yaml_event_t *event;
                ~Owner() { yaml_event_delete(event); }
            } owner{&event};
            BufferedEvent &kept = batch_.emplace_back();
            kept.type = event.type;
            kept.mark = event.start_mark;
            kept.start = texts_.size();
            switch (event.type) {
            case YAML_SCALAR_EVENT: {
                const auto &data = event.data.scalar;
                kept.style = static_cast<std::uint8_t>(data.style);
                kept.anchorLength = keep(data.anchor, kept.hasAnchor);
                kept.tagLength = keep(data.tag, kept.hasTag);
                kept.valueLength = data.length;
                texts_.append(reinterpret_cast<const char *>(data.value), data.length);
                break;
            }
            case YAML_SEQUENCE_START_EVENT:
                kept.anchorLength = keep(event.data.sequence_start.anchor, kept.hasAnchor);
                break;
            case YAML_MAPPING_START_EVENT:
                kept.anchorLength = keep(event.data.mapping_start.anchor, kept.hasAnchor);
                break;
            case YAML_ALIAS_EVENT:
                kept.anchorLength = keep(event.data.alias.anchor, kept.hasAnchor);
                break;
            case YAML_SEQUENCE_END_EVENT:
            case YAML_MAPPING_END_EVENT:
                break;
            case YAML_DOCUMENT_END_EVENT:
            case YAML_STREAM_END_EVENT:
                return true;
            default:
                batch_.pop_back();
                break;
            }
        }
        return true;
    }

    /// Appends a text of the event, if it has one; its length.
    std::size_t keep(const yaml_char_t *text, bool &present)
    {
        present = text != nullptr;
        if (!present) {
            return 0;
        }
        const auto *chars = reinterpret_cast<const char *>(text);
        const std::size_t length = std::char_traits<char>::length(chars);
        texts_.append(chars, length);
        return length;
    }

    /// LibYAML ends the first document before it has looked at what follows,
    /// so text after it that makes the stream invalid (an indented list, then
    /// a key at column 0) would be dropped without a word. Parsing on to the
    /// stream's end reports it; later well-formed documents are still ignored.
    void drainToStreamEnd(bool atEnd)
    {
        while (!atEnd) {
            yaml_event_t event;
            if (!yaml_parser_parse(&parser_, &event)) {
                failParser(parser_, text_);
            }
            atEnd = event.type == YAML_STREAM_END_EVENT;
            yaml_event_delete(&event);
        }
    }

    void scalar(const BufferedEvent &event)
    {
        const std::string_view text = event.value(texts_);
        ++directValues_;
        if (expectingKey()) {
            Frame &frame = top();
            frame.haveKey = true;
            frame.key.assign(text);
            frame.keyMark = event.mark;
            frame.keyIsMerge = text == "<<" && event.style == YAML_PLAIN_SCALAR_STYLE && !event.hasTag;
            if (event.hasAnchor) {
                remember(std::string(event.anchor(texts_)), Json(frame.key));
            }
            return;
        }
        Json value = typed(event, text);
        if (event.hasAnchor) {
            remember(std::string(event.anchor(texts_)), value);
        }
        deliver(std::move(value), event.mark);
    }

    [[nodiscard]] Json typed(const BufferedEvent &event, std::string_view text) const
    {
        const yaml_mark_t &mark = event.mark;
        if (!event.hasTag) {
            return event.style == YAML_PLAIN_SCALAR_STYLE ? resolvePlain(text) : Json(std::string(text));
        }
        const std::string_view tag = event.tag(texts_);
        constexpr std::string_view prefix = "tag:yaml.org,2002:";
        const auto forced = [&](std::optional<Json> value, const char *name) {
            if (!value) {
                fail("cannot read \"" + std::string(text.substr(0, 40)) + "\" as !!" + name, mark);
            }
            return std::move(*value);
        };
        if (tag.starts_with(prefix)) {
            const std::string_view kind = tag.substr(prefix.size());
            if (kind == "null") {
                return forced(readNull(text), "null");
            }
            if (kind == "bool") {
                return forced(readBool(text), "bool");
            }
            if (kind == "int") {
                return forced(readInt(text), "int");
            }
            if (kind == "float") {
                auto value = readFloat(text);
                if (!value) {
                    if (auto integer = readInt(text)) {
                        value = Json(integer->get<double>());
                    }
                }
                return forced(std::move(value), "float");
            }
        }
        // "!!str", the non-specific "!" and tags of our own: the text itself.
        return Json(std::string(text));
    }

    void open(const BufferedEvent &event)
    {
        const bool isMap = event.type == YAML_MAPPING_START_EVENT;
        if (expectingKey()) {
            fail(std::string("a ") + (isMap ? "mapping" : "list") + " cannot be a mapping key", event.mark);
        }
        if (depth_ >= maxDepth) {
            fail("values nest deeper than " + std::to_string(maxDepth) + " levels", event.mark);
        }
        ++directValues_;
        // Frames are kept and reused by depth, so their buffers are allocated
        // once per depth rather than once per mapping.
        if (depth_ == stack_.size()) {
            stack_.emplace_back();
        }
        Frame &frame = stack_[depth_++];
        frame.isMap = isMap;
        frame.entries.clear();
        frame.items.clear();
        frame.anchor.assign(event.hasAnchor ? event.anchor(texts_) : std::string_view());
        frame.haveKey = false;
        frame.keyIsMerge = false;
        if (!frame.merged.empty()) {
            frame.merged.clear();
        }
        frame.keyLines.clear();
    }

    void close(const yaml_mark_t &mark)
    {
        Frame &frame = top();
        Json value = frame.isMap ? takeEntries(frame.entries) : takeItems(frame.items);
        --depth_;
        if (!frame.anchor.empty()) {
            remember(frame.anchor, value);
        }
        deliver(std::move(value), mark);
    }

    static Json takeEntries(Json::object_t &entries)
    {
        Json::object_t exact;
        exact.reserve(entries.size());
        for (auto &[key, value] : entries) {
            exact.emplaceNew(std::move(key), std::move(value));
        }
        entries.clear();
        return Json(std::move(exact));
    }

    static Json takeItems(Json::array_t &items)
    {
        Json::array_t exact(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        items.clear();
        return Json(std::move(exact));
    }

    [[nodiscard]] Frame &top() { return stack_[depth_ - 1]; }
    [[nodiscard]] bool expectingKey() const
    {
        return depth_ > 0 && stack_[depth_ - 1].isMap && !stack_[depth_ - 1].haveKey;
    }

    void alias(const BufferedEvent &event)
    {
        const std::string name(event.anchor(texts_));
        const auto found = anchors_.find(name);
        if (found == anchors_.end()) {
            fail("unknown anchor \"" + name + "\"", event.mark);
        }
        const Anchored &anchored = found->second;
        aliasWeight_.values += anchored.weight.values;
        aliasWeight_.bytes += anchored.weight.bytes;
        if (aliasWeight_.values > aliasValueAllowance + directValues_
            || aliasWeight_.bytes > aliasByteAllowance + text_.size()) {
            fail("aliases expand the document too far", event.mark);
        }
        if (expectingKey()) {
            if (!anchored.value->is_string()) {
                fail("an alias used as a mapping key must name a text", event.mark);
            }
            Frame &frame = top();
            frame.haveKey = true;
            frame.key = anchored.value->get_ref<const std::string &>();
            frame.keyMark = event.mark;
            frame.keyIsMerge = false;
            return;
        }
        deliver(Json(*anchored.value), event.mark);
    }

    void remember(const std::string &name, const Json &value)
    {
        Anchored anchored{std::make_shared<const Json>(value), {}};
        weigh(value, anchored.weight);
        anchors_[name] = std::move(anchored);
    }

    void deliver(Json &&value, const yaml_mark_t &mark)
    {
        if (depth_ == 0) {
            root_ = std::move(value);
            return;
        }
        Frame &frame = top();
        if (!frame.isMap) {
            frame.items.push_back(std::move(value));
            return;
        }
        frame.haveKey = false;
        auto &entries = frame.entries;
        if (frame.keyIsMerge) {
            merge(frame, entries, std::move(value), mark);
            return;
        }
        const int keyLine = static_cast<int>(frame.keyMark.line) + 1;
        // emplace leaves the key and the value alone when the key is there.
        const auto [existing, added] = entries.emplace(std::move(frame.key), std::move(value));
        if (added) {
            frame.keyLines.push_back(keyLine);
            return;
        }
        const auto position = static_cast<std::size_t>(existing - entries.begin());
        if (frame.merged.erase(frame.key) > 0) {
            existing->second = std::move(value);
            frame.keyLines[position] = keyLine;
            return;
        }
        fail("duplicate mapping key \"" + frame.key + "\"", frame.keyMark,
            "; first at line " + std::to_string(frame.keyLines[position]));
    }

    /// "<<": entries of the merged mappings that the mapping lacks so far; an
    /// earlier source wins over a later one, an explicit key over both.
    static void merge(Frame &frame, Json::object_t &entries, Json &&source, const yaml_mark_t &mark)
    {
        const auto mergeOne = [&](Json &map) {
            for (auto &[key, value] : map.get_ref<Json::object_t &>()) {
                if (entries.find(key) == entries.end()) {
                    entries.emplace(key, std::move(value));
                    frame.merged.insert(key);
                    frame.keyLines.push_back(static_cast<int>(frame.keyMark.line) + 1);
                }
            }
        };
        if (source.is_object()) {
            mergeOne(source);
            return;
        }
        if (source.is_array()) {
            for (Json &item : source) {
                if (!item.is_object()) {
                    fail("a \"<<\" list may hold only mappings", mark);
                }
            }
            for (Json &item : source) {
                mergeOne(item);
            }
            return;
        }
        fail("\"<<\" needs a mapping or a list of mappings", mark);
    }

    std::string_view text_;
    yaml_parser_t parser_{};
    // Open mappings and lists: the first depth_ frames.
    std::vector<Frame> stack_;
    std::size_t depth_ = 0;
    std::unordered_map<std::string, Anchored> anchors_;
    Json root_;
    std::uint64_t directValues_ = 0;
    Weight aliasWeight_;
    std::vector<BufferedEvent> batch_;
    std::string texts_;
};

} // namespace

YamlError::YamlError(const std::string &problem, int line, int column)
    : std::runtime_error(problem)
    , line_(line)
    , column_(column)
{
}

Json readYaml(std::string_view text)
{
    TreeBuilder builder(text);
    return builder.run();
}

Json readYaml(const QByteArray &text)
{
    return readYaml(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

} // namespace tovrin
