#include "entries.h"

#include "base/yaml_reader.h"
#include "base/yaml_writer.h"

#include <yaml.h>

#include <cmath>
#include <string>

namespace tovrin::fuzz {

namespace {

/// Trees equal, where a NaN equals a NaN (Json's == says it does not).
bool sameTree(const Json &a, const Json &b)
{
    if (a.is_number_float() && b.is_number_float()) {
        const double x = a.get<double>();
        const double y = b.get<double>();
        return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
    }
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
            if (i.key() != j.key() || !sameTree(i.value(), j.value())) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (!sameTree(a[k], b[k])) {
                return false;
            }
        }
        return true;
    }
    return a.type() == b.type() && a == b;
}

/// True when LibYAML reads the whole text, every document, without error.
bool libyamlAccepts(std::string_view text)
{
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) {
        fail("LibYAML could not start");
    }
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char *>(text.data()), text.size());
    bool ok = true;
    for (;;) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event)) {
            ok = false;
            break;
        }
        const bool end = event.type == YAML_STREAM_END_EVENT;
        yaml_event_delete(&event);
        if (end) {
            break;
        }
    }
    yaml_parser_delete(&parser);
    return ok;
}

std::string shown(const Json &tree)
{
    return tree.dump(-1, ' ', false, Json::error_handler_t::replace).substr(0, 2000);
}

} // namespace

// The round trip must give the same tree, or fail with a clear error at the
// first read; text that the reader accepts must be YAML that LibYAML reads
// whole, so that the core (which reads all of it) sees the same document.
void yamlRoundTrip(std::string_view input)
{
    Json first;
    try {
        first = readYaml(input);
    } catch (const YamlError &) {
        return;
    }
    const QByteArray written = writeYaml(first);
    Json second;
    try {
        second = readYaml(written);
    } catch (const YamlError &error) {
        fail("written YAML does not read back", std::string(error.what()) + "\n" + written.left(2000).toStdString());
    }
    if (!sameTree(first, second)) {
        fail("round trip changed the tree", shown(first) + "\n" + shown(second));
    }
    if (!libyamlAccepts(input)) {
        fail("readYaml accepted text that LibYAML rejects", shown(first));
    }
}

} // namespace tovrin::fuzz
