// libFuzzer's entry for one target, named by TOVRIN_FUZZ_TARGET at build time.

#include "entries.h"

#include "base/common_print.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

tovrin::fuzz::Entry findEntry()
{
    for (const tovrin::fuzz::Target &target : tovrin::fuzz::targets()) {
        if (std::string_view(target.name) == TOVRIN_FUZZ_TARGET) {
            return target.entry;
        }
    }
    std::fprintf(stderr, "no fuzz target named %s\n", TOVRIN_FUZZ_TARGET);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The salvaging readers log what they drop; millions of runs would
    // drown the fuzzer's own output.
    tovrin::commonPrint.setSink([](const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    static const tovrin::fuzz::Entry entry = findEntry();
    try {
        entry(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const tovrin::fuzz::Finding &finding) {
        std::fprintf(stderr, "fuzz finding: %s\n", finding.what());
        std::abort();
    }
    return 0;
}
