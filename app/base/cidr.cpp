/*
 * Checks CIDR text and subtracts one list of address blocks from another by arithmetic on
 * inclusive integer ranges. subtractCidrs() parses both lists into ranges grouped by family,
 * merges each group into sorted ranges with gaps between them, cuts the excluded ranges out of the
 * included ones and splits what is left into aligned blocks again. The merge has to come before
 * the cut, which walks both lists in step. isCidr() shares the IPv6 parser but is stricter than
 * the list parser. No state is kept between calls.
 */
#include "base/cidr.h"

#include "base/worker_pool.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace tovrin {
namespace {

// An address is the big-endian integer of its bytes; 128 bits hold both
// families without loss.
using Address = unsigned __int128;

// Inclusive at both ends, so the top address of a family needs no value past it; with 128 bits,
// one past the end would wrap to 0.
struct Range {
    Address start = 0;
    Address end = 0; // inclusive
};

/// The largest address of a family (2^bits - 1), without overflowing at 128.
Address familyMax(int bits)
{
    // Shifting a 128-bit value by 128 is undefined, so that width takes all ones directly; 8 bits
    // give 256 - 1 = 255.
    return bits >= 128 ? ~Address(0) : (Address(1) << bits) - 1;
}

/// A decimal number of one to three digits without leading zeros.
bool isShortDecimal(QStringView text)
{
    // The limit of three digits also keeps the toInt() calls in isCidr() from overflowing. A lone
    // 0 passes, while 00 and 08 do not.
    if (text.isEmpty() || text.size() > 3) {
        return false;
    }
    for (QChar c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return text.size() == 1 || text.front() != u'0';
}

/// The text as ASCII bytes for the platform's parser; none when it holds
/// anything else (which no address does).
std::optional<QByteArray> asciiBytes(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        // NUL is refused too: inet_pton() stops at the first one and would accept an address with
        // anything behind it.
        if (c.unicode() == 0 || c.unicode() > 0x7f) {
            return std::nullopt;
        }
        out.append(static_cast<char>(c.unicode()));
    }
    return out;
}

std::optional<std::array<unsigned char, 16>> parseIpv6(QStringView text)
{
    std::array<unsigned char, 16> bytes{};
    const auto ascii = asciiBytes(text);
    if (!ascii || inet_pton(AF_INET6, ascii->constData(), bytes.data()) != 1) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::array<unsigned char, 4>> parseIpv4(QStringView text)
{
    std::array<unsigned char, 4> bytes{};
    const auto ascii = asciiBytes(text);
    if (!ascii || inet_pton(AF_INET, ascii->constData(), bytes.data()) != 1) {
        return std::nullopt;
    }
    return bytes;
}

struct Parsed {
    int bits = 32;
    Range range;
};

// Reads one list entry more loosely than isCidr(): spaces around the address and the prefix are
// trimmed, and a prefix written 08 counts as 8. What it cannot read gives no value rather than an
// error.
std::optional<Parsed> parse(const QString &text)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0) {
        return std::nullopt;
    }
    const QString address = text.left(slash).trimmed();
    bool ok = false;
    const qlonglong prefix = text.mid(slash + 1).trimmed().toLongLong(&ok, 10);
    if (!ok || prefix < 0) {
        return std::nullopt;
    }
    Address value = 0;
    int bits = 0;
    if (address.contains(u':')) {
        const auto bytes = parseIpv6(address);
        if (!bytes) {
            return std::nullopt;
        }
        bits = 128;
        for (unsigned char b : *bytes) {
            value = (value << 8) | b;
        }
    } else {
        const auto bytes = parseIpv4(address);
        if (!bytes) {
            return std::nullopt;
        }
        bits = 32;
        for (unsigned char b : *bytes) {
            value = (value << 8) | b;
        }
    }
    // Has to come before the cast to int below, which a huge prefix would not fit.
    if (prefix > bits) {
        return std::nullopt;
    }
    const int hostBits = bits - static_cast<int>(prefix);
    const Address hostMask = hostBits == 0 ? Address(0) : familyMax(hostBits);
    const Address start = value & ~hostMask;
    return Parsed{bits, Range{start, start | hostMask}};
}

// Groups the ranges by address width, 32 or 128. A key exists only when an entry of that family
// parsed, and subtractCidrs() gives a missing key its own meaning.
std::map<int, std::vector<Range>> parseAll(const QStringList &texts)
{
    std::map<int, std::vector<Range>> out;
    for (const QString &text : texts) {
        if (const auto parsed = parse(text)) {
            out[parsed->bits].push_back(parsed->range);
        }
    }
    return out;
}

// Sorts by start and joins ranges that overlap or touch, which gives the ascending, disjoint list
// subtract() needs: 0-9, 5-20 and 21-30 become 0-30.
std::vector<Range> merge(std::vector<Range> ranges)
{
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.start < b.start; });
    std::vector<Range> out;
    for (const Range &range : ranges) {
        // Overlapping or adjacent (starts at most one past the last end);
        // written without "end + 1" so the top of the space cannot wrap.
        if (!out.empty() && (range.start <= out.back().end || range.start - out.back().end == 1)) {
            // The maximum matters when the new range lies inside the last one: 0-255 followed by
            // 16-31 must still end at 255.
            out.back().end = std::max(out.back().end, range.end);
        } else {
            out.push_back(range);
        }
    }
    return out;
}

// Both lists must be ascending and disjoint, as merge() leaves them. Taking 64-127 out of 0-255
// adds 0-63, moves the cursor to 128 and adds 128-255 after the inner loop.
std::vector<Range> subtract(const std::vector<Range> &ranges, const std::vector<Range> &excluded)
{
    std::vector<Range> out;
    size_t i = 0;
    for (const Range &range : ranges) {
        // A cut that ends before this range cannot touch a later one either, so i never goes back.
        // The inner loop has its own index because one cut may reach into the next range as well.
        while (i < excluded.size() && excluded[i].end < range.start) {
            ++i;
        }
        Address cursor = range.start;
        bool past = false; // the cursor moved beyond range.end (or beyond the top of the space)
        for (size_t j = i; j < excluded.size(); ++j) {
            const Range &cut = excluded[j];
            if (cut.start > range.end) {
                break;
            }
            if (cut.start > cursor) {
                out.push_back({cursor, cut.start - 1});
            }
            // Leaving here keeps cut.end + 1 below from wrapping to 0 when a cut reaches the top
            // of the 128-bit space.
            if (cut.end >= range.end) {
                past = true;
                break;
            }
            cursor = std::max(cursor, cut.end + 1);
        }
        if (!past && cursor <= range.end) {
            out.push_back({cursor, range.end});
        }
    }
    return out;
}

QString format(int bits, Address value)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (bits == 32) {
        const auto v = static_cast<std::uint32_t>(value);
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", (v >> 24) & 0xff, (v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
        return QString::fromLatin1(text);
    }
    std::array<unsigned char, 16> bytes{};
    // Filled from the last byte back, undoing the loop in parse().
    for (int k = 15; k >= 0; --k) {
        bytes[static_cast<size_t>(k)] = static_cast<unsigned char>(value & 0xff);
        value >>= 8;
    }
    inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
    return QString::fromLatin1(text);
}

int trailingZeros(Address value, int bits)
{
    // Zero is aligned to blocks of any size up to the whole space, and the builtin is undefined
    // for it.
    if (value == 0) {
        return bits;
    }
    const auto low = static_cast<unsigned long long>(value);
    return low != 0 ? __builtin_ctzll(low) : 64 + __builtin_ctzll(static_cast<unsigned long long>(value >> 64));
}

/// Index of the highest set bit; value must not be 0.
int highestBit(Address value)
{
    const auto high = static_cast<unsigned long long>(value >> 64);
    return high != 0 ? 127 - __builtin_clzll(high) : 63 - __builtin_clzll(static_cast<unsigned long long>(value));
}

/// The largest k with 2^k <= count, where count = end - cursor + 1 may be 2^bits.
int largestPowerWithin(Address cursor, Address end, int bits)
{
    const Address span = end - cursor; // count - 1
    // The whole space must be caught first: with 128 bits, span + 1 wraps to 0, which highestBit()
    // cannot take.
    if (span == familyMax(bits)) {
        return bits;
    }
    return highestBit(span + 1);
}

void appendCidrs(QStringList &out, int bits, const Range &range)
{
    Address cursor = range.start;
    while (true) {
        const int k = std::min(trailingZeros(cursor, bits), largestPowerWithin(cursor, range.end, bits));
        out.append(format(bits, cursor) + u'/' + QString::number(bits - k));
        const Address last = cursor + (familyMax(k) & familyMax(bits)); // cursor + 2^k - 1
        // Returning before the step keeps last + 1 from wrapping when the range ends at the top of
        // the space.
        if (last >= range.end) {
            return;
        }
        cursor = last + 1;
    }
}

QCoro::Task<QStringList> awaitFuture(QFuture<QStringList> future)
{
    co_return co_await future;
}

} // namespace

// Nothing is trimmed here, so a space anywhere makes the text fail.
bool isCidr(const QString &text)
{
    const qsizetype slash = text.lastIndexOf(u'/');
    if (slash < 0) {
        return false;
    }
    const QString prefixText = text.mid(slash + 1);
    if (!isShortDecimal(prefixText)) {
        return false;
    }
    const QString address = text.left(slash);
    if (address.contains(u'%')) {
        return false;
    }
    int maxPrefix = 32;
    if (address.contains(u':')) {
        if (address != address.trimmed() || !parseIpv6(address)) {
            return false;
        }
        maxPrefix = 128;
    } else {
        const QStringList parts = address.split(u'.');
        if (parts.size() != 4) {
            return false;
        }
        for (const QString &part : parts) {
            if (!isShortDecimal(part) || part.toInt() > 255) {
                return false;
            }
        }
    }
    return prefixText.toInt() <= maxPrefix;
}

QStringList subtractCidrs(const QStringList &include, const QStringList &exclude)
{
    const auto included = parseAll(include);
    const auto excluded = parseAll(exclude);
    QStringList out;
    for (int bits : {32, 128}) {
        const auto in = included.find(bits);
        const std::vector<Range> source = in != included.end() ? in->second : std::vector<Range>{{0, familyMax(bits)}};
        const auto ex = excluded.find(bits);
        const std::vector<Range> cuts = ex != excluded.end() ? merge(ex->second) : std::vector<Range>{};
        for (const Range &range : subtract(merge(source), cuts)) {
            appendCidrs(out, bits, range);
        }
    }
    return out;
}

// The work goes to the pool at the call itself, not when the task is awaited. The lambda owns both
// lists, so the caller's may change meanwhile.
QCoro::Task<QStringList> subtractCidrsTask(QStringList include, QStringList exclude)
{
    // Started outside the coroutine: g++ 12 mishandles coroutine parameters
    // that a lambda captures, so the coroutine only ever sees the future.
    return awaitFuture(QtConcurrent::run(&workerPool(),
        [include = std::move(include), exclude = std::move(exclude)] { return subtractCidrs(include, exclude); }));
}

} // namespace tovrin
