#pragma once

// The floor for reading YAML at all: LibYAML's parser run over a text without
// building anything. The benchmarks that set goals relative to it measure it
// the same way, so their ratios compare like with like.

#include "base/yaml_reader.h"

#include <benchmark/benchmark.h>
#include <yaml.h>

#include <string>

inline void parseYamlEventsOnly(benchmark::State &state, const std::string &text)
{
    for (auto _ : state) {
        yaml_parser_t parser;
        yaml_parser_initialize(&parser);
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char *>(text.data()), text.size());
        bool done = false;
        while (!done) {
            yaml_event_t event;
            if (!yaml_parser_parse(&parser, &event)) {
                break;
            }
            done = event.type == YAML_STREAM_END_EVENT;
            yaml_event_delete(&event);
        }
        yaml_parser_delete(&parser);
    }
}

// Reading the same text into our tree, its freeing left out of the timing:
// what reading costs a caller that keeps the tree, apart from freeing it later.
inline void readYamlTreeKept(benchmark::State &state, const std::string &text)
{
    for (auto _ : state) {
        tovrin::Json tree = tovrin::readYaml(text);
        benchmark::DoNotOptimize(tree);
        state.PauseTiming();
        tree = tovrin::Json();
        state.ResumeTiming();
    }
}
