#include "core/json_decoder.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tovrin {

namespace {

/// Builds the tree through the parser's event interface.
class LinearJsonBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    Json root;

    bool null() { return place(Json(nullptr)); }
    bool boolean(bool value) { return place(Json(value)); }
    bool number_integer(number_integer_t value) { return place(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return place(Json(value)); }
    bool number_float(number_float_t value, const string_t &) { return place(Json(value)); }
    bool string(string_t &value) { return place(Json(std::move(value))); }
    bool binary(binary_t &value) { return place(Json::binary(std::move(value))); }

    bool start_object(std::size_t)
    {
        Json *slot = slotForValue();
        *slot = Json::object();
        stack_.push_back(Level{slot, true, {}, nullptr});
        return true;
    }

    bool key(string_t &key)
    {
        Level &level = stack_.back();
        auto &entries = level.entries;
        // Small objects are scanned; wide ones get an index once they grow.
        constexpr std::size_t kIndexFrom = 16;
        std::size_t found = entries.size();
        if (level.index) {
            if (const auto it = level.index->find(key); it != level.index->end()) {
                found = it->second;
            }
        } else {
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].first == key) {
                    found = i;
                    break;
                }
            }
        }
        if (found < entries.size()) {
            entries[found].second = Json();
            objectElement_ = &entries[found].second;
            return true;
        }
        if (!level.index && entries.size() + 1 >= kIndexFrom) {
            level.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            for (std::size_t i = 0; i < entries.size(); ++i) {
                level.index->emplace(entries[i].first, i);
            }
        }
        if (level.index) {
            level.index->emplace(key, entries.size());
        }
        entries.emplace_back(std::move(key), Json());
        objectElement_ = &entries.back().second;
        return true;
    }

    bool end_object()
    {
        Level &level = stack_.back();
        // The entries were gathered with their duplicates settled, so each
        // one is new to the object.
        auto &object = level.value->get_ref<Json::object_t &>();
        object.reserve(level.entries.size());
        for (auto &[key, value] : level.entries) {
            object.emplace(std::move(key), std::move(value));
        }
        stack_.pop_back();
        return true;
    }

    bool start_array(std::size_t)
    {
        Json *slot = slotForValue();
        *slot = Json::array();
        stack_.push_back(Level{slot, false, {}, nullptr});
        return true;
    }

    bool end_array()
    {
        stack_.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error)
    {
        if (const auto *parseError = dynamic_cast<const Json::parse_error *>(&error)) {
            throw *parseError;
        }
        throw Json::parse_error::create(101, 0, error.what(), static_cast<const Json *>(nullptr));
    }

private:
    struct Level {
        Json *value;
        bool isObject;
        std::vector<std::pair<std::string, Json>> entries;
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
    };

    Json *slotForValue()
    {
        if (stack_.empty()) {
            return &root;
        }
        Json *parent = stack_.back().value;
        if (!stack_.back().isObject) {
            auto &items = parent->get_ref<Json::array_t &>();
            items.emplace_back();
            return &items.back();
        }
        return objectElement_;
    }

    bool place(Json value)
    {
        *slotForValue() = std::move(value);
        return true;
    }

    std::vector<Level> stack_;
    Json *objectElement_ = nullptr;
};

} // namespace

Json decodeJsonStrict(const char *data, std::size_t size)
{
    LinearJsonBuilder builder;
    Json::sax_parse(data, data + size, &builder, nlohmann::detail::input_format_t::json, true);
    return std::move(builder.root);
}

} // namespace tovrin
