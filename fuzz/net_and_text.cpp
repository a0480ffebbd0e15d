#include "entries.h"

#include "common/net/body_decoding.h"
#include "common/system/link_manager.h"
#include "common/ui_text/input_entries.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUrl>

#include <stdexcept>

namespace tovrin::fuzz {

// The first byte picks the reader: list or map input.
void pastedInput(std::string_view input)
{
    if (input.empty()) {
        return;
    }
    const bool map = (static_cast<unsigned char>(input.front()) & 1) != 0;
    input.remove_prefix(1);
    if (map) {
        const auto parsed = parseMapInput(textOf(input), {QStringLiteral("taken")});
        for (const InputEntry &entry : parsed.values) {
            if (entry.key.isEmpty()) {
                fail("a map entry without a key was accepted");
            }
        }
    } else {
        const auto parsed = parseListInput(textOf(input));
        for (const QString &value : parsed.values) {
            if (value.isEmpty()) {
                fail("an empty list value was accepted");
            }
        }
    }
}

void dispositionFileName(std::string_view input)
{
    try {
        (void)getFileNameForDisposition(textOf(input));
    } catch (const std::invalid_argument &) {
    }
}

void deepLink(std::string_view input)
{
    const QUrl link(textOf(input));
    if (const auto url = LinkManager::installConfigUrl(link)) {
        if (url->isEmpty() || url->trimmed() != *url) {
            fail("an install-config link gave an empty or untrimmed address");
        }
    }
}

// The inflater never fails on bad data, and never returns more than its limit.
void unlabelledBody(std::string_view input)
{
    const QByteArray bytes(input.data(), static_cast<qsizetype>(input.size()));
    constexpr qsizetype limit = 1 << 20;
    const QByteArray out = decompressUnlabeled(bytes, limit);
    if (out.size() > limit && out != bytes) {
        fail("the inflater went past its limit");
    }
}

} // namespace tovrin::fuzz
