/*
 * Checks compareVersions, which orders two version texts as -1, 0 or 1, against a table of pairs,
 * and checks that a piece that is no integer raises FormatError.
 */
#include "base/versions.h"

#include <gtest/gtest.h>

using namespace tovrin;

TEST(CompareVersions, Table)
{
    struct Case {
        const char *a;
        const char *b;
        int want;
    };
    // Missing pieces count as zero, the part after + ranks as a number (4 before 10), and a fourth
    // dotted piece is ignored.
    const Case cases[] = {
        {"1.2.3+4", "1.2.3+10", -1},
        {"1.2", "1.2.0", 0},
        {"2.0.0", "1.9.9+99", 1},
        {"1.10.0", "1.9.0", 1},
        {"1.2.3", "1.2.3+0", 0},
        {"1", "1.0.0", 0},
        {"0.9.9", "1", -1},
        {"1.2.3.9", "1.2.3", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.want) << c.a << " vs " << c.b;
    }
}

TEST(CompareVersions, NonIntegerPieceFails)
{
    EXPECT_THROW((void)compareVersions(QStringLiteral("1.x.0"), QStringLiteral("1.0.0")), FormatError);
    EXPECT_THROW((void)compareVersions(QStringLiteral("1.0.0"), QStringLiteral("1.0.0+beta")), FormatError);
    EXPECT_THROW((void)compareVersions(QString(), QStringLiteral("1.0.0")), FormatError);
}
