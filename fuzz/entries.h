#pragma once

// The fuzz entry functions: each feeds one reader of outside input with any
// bytes. A reader's documented errors are normal results; anything else (an
// undocumented exception, a failed check, a sanitizer report) is a finding.
// libFuzzer drives them in the fuzz build, and the replay suite of the normal
// build runs them over the committed corpus.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace tovrin::fuzz {

using Entry = void (*)(std::string_view input);

struct Target {
    const char *name; ///< also the corpus folder: fuzz/corpus/<name>/
    Entry entry;
};

/// Every target, in a fixed order.
[[nodiscard]] std::span<const Target> targets();

/// A finding of an entry's own checks (a round trip that changed the data,
/// a result that breaks the reader's promise). Nothing catches it: libFuzzer
/// sees the run end, the replay suite reports the corpus file.
class Finding : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

/// The input as text; invalid UTF-8 reads as U+FFFD.
[[nodiscard]] inline QString textOf(std::string_view input)
{
    return QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size()));
}

/// Throws Finding with both texts.
[[noreturn]] void fail(std::string_view what, std::string_view detail = {});

void yamlRoundTrip(std::string_view input);
void profileRecord(std::string_view input);
void proxyGroupRecord(std::string_view input);
void groupRecord(std::string_view input);
void coreAnswers(std::string_view input);
void settingsDocument(std::string_view input);
void ruleLine(std::string_view input);
void subscriptionHeader(std::string_view input);
void cidrText(std::string_view input);
void orderKeys(std::string_view input);
void iconSet(std::string_view input);
void pastedInput(std::string_view input);
void dispositionFileName(std::string_view input);
void deepLink(std::string_view input);
void unlabelledBody(std::string_view input);
void dbCodecs(std::string_view input);
void shareLink(std::string_view input);

} // namespace tovrin::fuzz
