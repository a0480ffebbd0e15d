#pragma once

#include "base/json.h"

#include <QByteArray>

#include <stdexcept>
#include <string>
#include <string_view>

namespace tovrin {

/// @brief YAML text that cannot be read; the message names the line and the
/// column (both counted from 1).
class YamlError : public std::runtime_error {
public:
    YamlError(const std::string &problem, int line, int column);
    [[nodiscard]] int line() const { return line_; }
    [[nodiscard]] int column() const { return column_; }

private:
    int line_;
    int column_;
};

/// @brief Reads the first YAML document of the text into a Json tree, the way
/// the proxy core reads its configuration.
///
/// Plain scalars are typed by the YAML 1.2 core schema (null, booleans,
/// integers with 0x/0o, floats with .inf/.nan, else strings); quoted and block
/// scalars stay strings; keys are the key's text. Key order is kept; anchors,
/// aliases and "<<" merge keys are resolved, with a bound on how much aliases
/// may expand. An empty document reads as null. Throws YamlError on bad input,
/// a duplicate key included; never crashes.
[[nodiscard]] Json readYaml(std::string_view text);
[[nodiscard]] Json readYaml(const QByteArray &text);

} // namespace tovrin
