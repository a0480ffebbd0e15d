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
/// may expand. An empty document reads as null.
///
/// The whole text is parsed: anything after the first document that is not
/// YAML (such as a key at column 0 after an indented list) is an error, while
/// further well-formed documents ("---" and what follows) are ignored.
/// Throws YamlError on bad input, naming its line and column; a duplicate key
/// also names the line where the key first stood. Never crashes.
[[nodiscard]] Json readYaml(std::string_view text);
[[nodiscard]] Json readYaml(const QByteArray &text);

} // namespace tovrin
