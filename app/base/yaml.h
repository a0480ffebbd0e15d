#pragma once

#include "base/yaml_reader.h"
#include "base/yaml_writer.h"

namespace tovrin {

/// @brief YAML in and out for callers that reach it through the global `yaml`.
/// It keeps no state, so any thread may use it.
class Yaml {
public:
    [[nodiscard]] QByteArray encode(const Json &value) const { return writeYaml(value); }
    [[nodiscard]] Json decode(const QByteArray &text) const { return readYaml(text); }
};

inline const Yaml yaml{};

} // namespace tovrin
