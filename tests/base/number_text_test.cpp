#include "base/number_text.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tovrin;

TEST(NumberText, PrintsDoublesTheWayTheSystemDoes)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {2.0, "2.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.5, "1.5"},
        {-3.25, "-3.25"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {100.0, "100.0"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.5e22, "1.5e+22"},
        {123456789.125, "123456789.125"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(doubleToText(c.value), c.text) << c.text;
    }
    EXPECT_EQ(intToText(-9223372036854775807LL - 1), "-9223372036854775808");
}
