/*
 * Checks `isCidr` and `subtractCidrs`, first with tables of fixed inputs and then against
 * independent arithmetic. The tables pin the exact text and order of the results, and one test
 * holds the background task to the direct call. The property test draws random exclusions,
 * subtracts them from the whole address space and turns both lists into numeric ranges. On those
 * ranges it checks order, disjointness, full coverage and minimality, so it needs no expected list
 * of its own.
 */
#include "base/cidr.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

using namespace tovrin;

namespace {

struct CidrCase {
    const char *text;
    bool valid;
};

class IsCidrTest : public ::testing::TestWithParam<CidrCase> { };

TEST_P(IsCidrTest, AcceptsOnlyPlainCidrs)
{
    EXPECT_EQ(isCidr(QString::fromUtf8(GetParam().text)), GetParam().valid) << GetParam().text;
}

// Many cases sit on an edge: /32 and /128 pass while /33 and /129 fail. Leading zeros, zone names
// and spaces are refused here, although `subtractCidrs` reads entries more leniently, as its last
// table case shows.
INSTANTIATE_TEST_SUITE_P(Table, IsCidrTest,
    ::testing::Values(CidrCase{"10.0.0.0/8", true}, CidrCase{"fe80::/10", true}, CidrCase{"0.0.0.0/0", true},
        CidrCase{"255.255.255.255/32", true}, CidrCase{"::/0", true}, CidrCase{"2001:db8::1/128", true},
        CidrCase{"10.0.0.0/33", false}, CidrCase{"2001:db8::/129", false}, CidrCase{"10.0.0/8", false},
        CidrCase{"10.0.0.256/8", false}, CidrCase{"010.0.0.0/8", false}, CidrCase{"10.0.0.0/08", false},
        CidrCase{"fe80::1%en0/64", false}, CidrCase{"10.0.0.0", false}, CidrCase{"10.0.0.0/", false},
        CidrCase{"10.0.0.0/1000", false}, CidrCase{" 10.0.0.0/8", false}, CidrCase{" fe80::/10", false},
        CidrCase{"fe80::/ 10", false}, CidrCase{"10.0.0.0.0/8", false}, CidrCase{"fe80:::1/64", false},
        CidrCase{"1.2.3.4/8/8", false}, CidrCase{"", false}));

struct SubtractCase {
    QStringList include;
    QStringList exclude;
    // Compared as a list, so order counts: IPv4 before IPv6, each ascending.
    QStringList expected;
};

class SubtractCidrsTest : public ::testing::TestWithParam<SubtractCase> { };

TEST_P(SubtractCidrsTest, GivesMinimalBlocks)
{
    EXPECT_EQ(subtractCidrs(GetParam().include, GetParam().exclude), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SubtractCidrsTest,
    ::testing::Values(SubtractCase{{"10.0.0.0/8"}, {"10.1.0.0/16"},
                          {"10.0.0.0/16", "10.2.0.0/15", "10.4.0.0/14", "10.8.0.0/13", "10.16.0.0/12", "10.32.0.0/11",
                              "10.64.0.0/10", "10.128.0.0/9", "::/0"}},
        SubtractCase{{}, {}, {"0.0.0.0/0", "::/0"}},
        // host bits are cleared
        SubtractCase{{"1.2.3.4/24"}, {}, {"1.2.3.0/24", "::/0"}},
        // adjacent and overlapping blocks merge
        SubtractCase{{"10.128.0.0/9", "10.0.0.0/9"}, {}, {"10.0.0.0/8", "::/0"}},
        SubtractCase{{"10.0.0.0/8", "10.1.0.0/16", "fd00::/8", "fc00::/8"}, {}, {"10.0.0.0/8", "fc00::/7"}},
        // unparseable entries are ignored in both lists
        SubtractCase{{"junk", "10.0.0.0/33", "192.168.0.0/16"}, {"nope", "::/x"}, {"192.168.0.0/16", "::/0"}},
        // an exclusion covering the whole include leaves nothing of that family
        SubtractCase{{"10.1.0.0/16", "2001:db8::/32"}, {"10.0.0.0/8"}, {"2001:db8::/32"}},
        SubtractCase{{}, {"0.0.0.0/0", "::/0"}, {}},
        // an exclusion at the top of the space
        SubtractCase{{}, {"255.255.255.255/32", "::/0"},
            {"0.0.0.0/1", "128.0.0.0/2", "192.0.0.0/3", "224.0.0.0/4", "240.0.0.0/5", "248.0.0.0/6", "252.0.0.0/7",
                "254.0.0.0/8", "255.0.0.0/9", "255.128.0.0/10", "255.192.0.0/11", "255.224.0.0/12", "255.240.0.0/13",
                "255.248.0.0/14", "255.252.0.0/15", "255.254.0.0/16", "255.255.0.0/17", "255.255.128.0/18",
                "255.255.192.0/19", "255.255.224.0/20", "255.255.240.0/21", "255.255.248.0/22", "255.255.252.0/23",
                "255.255.254.0/24", "255.255.255.0/25", "255.255.255.128/26", "255.255.255.192/27",
                "255.255.255.224/28", "255.255.255.240/29", "255.255.255.248/30", "255.255.255.252/31",
                "255.255.255.254/32"}},
        SubtractCase{{"0.0.0.0/0"}, {"::/1"}, {"0.0.0.0/0", "8000::/1"}},
        // IPv6 text follows RFC 5952: lower case, the first longest zero run shortened
        SubtractCase{
            {"0.0.0.0/32", "2001:DB8:0:0:1::/80"}, {"2001:db8::1:0:0:0/81"}, {"0.0.0.0/32", "2001:db8::1:8000:0:0/81"}},
        // lenient reading: spaces around the parts, prefix with a sign
        SubtractCase{{" 10.0.0.0 / 8 "}, {"10.0.0.0/+9"}, {"10.128.0.0/9", "::/0"}}));

TEST(SubtractCidrsTaskTest, RunsInTheBackgroundWithTheSameResult)
{
    const QStringList include{"10.0.0.0/8"};
    const QStringList exclude{"10.1.0.0/16", "fe80::/10"};
    // This proves only that both calls agree; whether the result is right is left to the other
    // tests.
    EXPECT_EQ(test::runTask(subtractCidrsTask(include, exclude)), subtractCidrs(include, exclude));
}

// --- property: the remaining blocks and the exclusions tile the space exactly ---

using Address = unsigned __int128;

// An address range with both ends inclusive. An exclusive end would not fit for the full IPv6
// space, as it would need a 129th bit.
struct Block {
    int bits;
    Address start;
    Address end;
};

// Gives a number with the lowest `bits` bits set, so it serves both as a family's last address and
// as a host mask: 24 gives 0xffffff. 128 is handled apart because shifting a 128-bit value by its
// full width is undefined.
Address familyMax(int bits)
{
    return bits == 128 ? ~Address(0) : (Address(1) << bits) - 1;
}

// Reads one block of the result. The checks are EXPECT and not ASSERT because GoogleTest's fatal
// assertions need a function returning void.
Block toBlock(const QString &cidr)
{
    const auto slash = cidr.indexOf(u'/');
    const QByteArray address = cidr.left(slash).toLatin1();
    const int prefix = cidr.mid(slash + 1).toInt();
    Block block{};
    std::array<unsigned char, 16> bytes{};
    if (address.contains(':')) {
        EXPECT_EQ(inet_pton(AF_INET6, address.constData(), bytes.data()), 1) << address.constData();
        block.bits = 128;
    } else {
        EXPECT_EQ(inet_pton(AF_INET, address.constData(), bytes.data()), 1) << address.constData();
        block.bits = 32;
    }
    Address value = 0;
    for (int i = 0; i < block.bits / 8; ++i) {
        value = (value << 8) | bytes[static_cast<size_t>(i)];
    }
    const int host = block.bits - prefix;
    const Address mask = host == 0 ? 0 : familyMax(host);
    EXPECT_EQ(value & mask, Address(0)) << "block not aligned: " << cidr.toStdString();
    block.start = value & ~mask;
    block.end = block.start | mask;
    return block;
}

/// Sorted blocks of one family with merged neighbours.
std::vector<Block> mergedFamily(const std::vector<Block> &blocks, int bits)
{
    std::vector<Block> family;
    std::copy_if(
        blocks.begin(), blocks.end(), std::back_inserter(family), [&](const Block &b) { return b.bits == bits; });
    // The merge below looks only at the last output block, which is enough only when starts
    // ascend.
    std::sort(family.begin(), family.end(), [](const Block &a, const Block &b) { return a.start < b.start; });
    std::vector<Block> out;
    for (const Block &b : family) {
        // The overlap test comes first so that the unsigned subtraction cannot wrap. Testing for a
        // difference of 1 also avoids `end + 1`, which would wrap to 0 at the top of IPv6.
        if (!out.empty() && (b.start <= out.back().end || b.start - out.back().end == 1)) {
            out.back().end = std::max(out.back().end, b.end);
        } else {
            out.push_back(b);
        }
    }
    return out;
}

// Host bits stay set, so the exclusions also exercise their clearing. The prefix can be any
// length, including 0 and the full width.
QString randomCidr(std::mt19937_64 &rng, bool v6)
{
    if (v6) {
        std::array<unsigned char, 16> bytes{};
        for (auto &b : bytes) {
            b = static_cast<unsigned char>(rng());
        }
        char text[INET6_ADDRSTRLEN] = {};
        inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
        return QStringLiteral("%1/%2").arg(QString::fromLatin1(text)).arg(rng() % 129);
    }
    const auto v = static_cast<quint32>(rng());
    return QStringLiteral("%1.%2.%3.%4/%5")
        .arg(v >> 24)
        .arg((v >> 16) & 0xff)
        .arg((v >> 8) & 0xff)
        .arg(v & 0xff)
        .arg(rng() % 33);
}

TEST(SubtractCidrsProperty, RemainderPlusExclusionsCoverTheSpaceExactly)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937_64 rng(20261214);
    // Short prefixes would swallow everything; keep most blocks small.
    QStringList excluded;
    for (int i = 0; i < 500; ++i) {
        QString cidr = randomCidr(rng, i % 2 == 1);
        const auto slash = cidr.indexOf(u'/');
        const int bits = cidr.contains(u':') ? 128 : 32;
        const int prefix = cidr.mid(slash + 1).toInt();
        if (prefix < bits / 4) {
            // IPv4 /3 becomes /11 and IPv6 /5 becomes /37, so no exclusion is wider than /8 or
            // /32.
            cidr = cidr.left(slash) + u'/' + QString::number(bits / 4 + prefix);
        }
        excluded.append(cidr);
    }
    // With no includes the minuend is both whole families, so the result must be the exact
    // complement of the exclusions.
    const QStringList remaining = subtractCidrs({}, excluded);

    std::vector<Block> remainingBlocks;
    for (const QString &cidr : remaining) {
        remainingBlocks.push_back(toBlock(cidr));
    }
    std::vector<Block> excludedBlocks;
    for (const QString &cidr : excluded) {
        // Clear host bits the way the reader does before comparing.
        const auto slash = cidr.indexOf(u'/');
        const QByteArray address = cidr.left(slash).toLatin1();
        const int prefix = cidr.mid(slash + 1).toInt();
        std::array<unsigned char, 16> bytes{};
        const bool v6 = address.contains(':');
        ASSERT_EQ(inet_pton(v6 ? AF_INET6 : AF_INET, address.constData(), bytes.data()), 1);
        const int bits = v6 ? 128 : 32;
        Address value = 0;
        for (int i = 0; i < bits / 8; ++i) {
            value = (value << 8) | bytes[static_cast<size_t>(i)];
        }
        const Address mask = bits == prefix ? 0 : familyMax(bits - prefix);
        excludedBlocks.push_back({bits, value & ~mask, (value & ~mask) | mask});
    }

    // IPv4 blocks come first, each family ascending and without overlap.
    bool seenV6 = false;
    for (size_t i = 0; i < remainingBlocks.size(); ++i) {
        seenV6 = seenV6 || remainingBlocks[i].bits == 128;
        ASSERT_FALSE(seenV6 && remainingBlocks[i].bits == 32);
        if (i > 0 && remainingBlocks[i - 1].bits == remainingBlocks[i].bits) {
            // Ends are inclusive, so strict order rules out a shared address yet allows direct
            // neighbours.
            ASSERT_LT(remainingBlocks[i - 1].end, remainingBlocks[i].start);
        }
    }

    for (int bits : {32, 128}) {
        const auto exclusions = mergedFamily(excludedBlocks, bits);
        // No remaining block touches an exclusion.
        for (const Block &b : remainingBlocks) {
            if (b.bits != bits) {
                continue;
            }
            for (const Block &e : exclusions) {
                ASSERT_TRUE(b.end < e.start || e.end < b.start) << "overlap in family " << bits;
            }
        }
        // Together they are the whole family.
        std::vector<Block> all = remainingBlocks;
        all.insert(all.end(), excludedBlocks.begin(), excludedBlocks.end());
        const auto covered = mergedFamily(all, bits);
        // One merged block from 0 to the family's maximum means no gap; with the overlap check
        // above, the remainder is exactly the complement.
        ASSERT_EQ(covered.size(), 1u) << "gaps in family " << bits;
        EXPECT_TRUE(covered.front().start == 0 && covered.front().end == familyMax(bits));
    }

    // Minimal: no two neighbouring blocks could be joined into one aligned block.
    for (size_t i = 1; i < remainingBlocks.size(); ++i) {
        const Block &a = remainingBlocks[i - 1];
        const Block &b = remainingBlocks[i];
        if (a.bits != b.bits) {
            continue;
        }
        const Address size = a.end - a.start;
        const bool buddies = b.start - a.end == 1 && b.end - b.start == size && (a.start & ((size << 1) | 1)) == 0;
        ASSERT_FALSE(buddies) << remaining[static_cast<qsizetype>(i - 1)].toStdString() << " and "
                              << remaining[static_cast<qsizetype>(i)].toStdString();
    }
}

} // namespace
