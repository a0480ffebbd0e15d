/*
 * Checks that each rule payload error gets its message from the catalogue passed in, in English
 * and in Chinese.
 */
#include "common/ui_text/enum_labels.h"

#include <gtest/gtest.h>

using namespace tovrin;

TEST(RulePayloadErrorExt, MessagesComeFromTheCatalogue)
{
    const AppLocalizations en = AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
    EXPECT_EQ(RulePayloadErrorExt::getMessage(RulePayloadError::network, en), "Only tcp or udp is supported");
    EXPECT_EQ(RulePayloadErrorExt::getMessage(RulePayloadError::numberRange, en),
        "Enter numbers or ranges such as 80 or 8000-9000, separated by /");
    // Compared with the catalogue entry itself, which shows which entry is chosen; the Chinese
    // check below pins its wording.
    EXPECT_EQ(RulePayloadErrorExt::getMessage(RulePayloadError::dscpRange, en), en.invalidDscpContent());

    const AppLocalizations zh = AppLocalizations::load(Locale{"zh", std::nullopt, "CN"});
    EXPECT_EQ(
        RulePayloadErrorExt::getMessage(RulePayloadError::dscpRange, zh), QString::fromUtf8("DSCP 标记不能超过 63"));
    // The Chinese catalogue was loaded last and must not carry over to later tests.
    AppLocalizations::resetForTests();
}
