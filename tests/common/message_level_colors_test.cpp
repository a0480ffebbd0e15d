#include "common/ui_text/message_level_colors.h"

#include <gtest/gtest.h>

using namespace tovrin;

TEST(ColorSchemeExtension, SuccessAndWarningTones)
{
    EXPECT_EQ(ColorSchemeExtension::success(false), QColor(0x00, 0x6E, 0x1C));
    EXPECT_EQ(ColorSchemeExtension::success(true), QColor(0x78, 0xDC, 0x77));
    EXPECT_EQ(ColorSchemeExtension::warning(false), QColor(0x8B, 0x50, 0x00));
    EXPECT_EQ(ColorSchemeExtension::warning(true), QColor(0xFF, 0xB8, 0x70));
}

namespace {

MessageColorScheme scheme(bool dark)
{
    MessageColorScheme s;
    s.dark = dark;
    s.cardSurface = QColor("#111111");
    s.blockSurface = QColor("#222222");
    s.onSurface = QColor("#333333");
    s.onSurfaceVariant = QColor("#444444");
    s.error = QColor("#550000");
    s.errorContainer = QColor("#660000");
    s.onError = QColor("#770000");
    s.onErrorContainer = QColor("#880000");
    return s;
}

} // namespace

TEST(MessageLevelExt, ColoursByLevel)
{
    const MessageColorScheme light = scheme(false);
    const MessageColorScheme dark = scheme(true);
    for (MessageLevel level : {MessageLevel::info, MessageLevel::success, MessageLevel::warning}) {
        EXPECT_EQ(MessageLevelExt::containerColor(level, light), QColor("#111111"));
        EXPECT_EQ(MessageLevelExt::containerColor(level, dark), QColor("#222222"));
        EXPECT_EQ(MessageLevelExt::contentColor(level, light), QColor("#444444"));
    }
    EXPECT_EQ(MessageLevelExt::iconColor(MessageLevel::info, light), QColor("#444444"));
    EXPECT_EQ(MessageLevelExt::iconColor(MessageLevel::success, dark), ColorSchemeExtension::success(true));
    EXPECT_EQ(MessageLevelExt::iconColor(MessageLevel::warning, light), ColorSchemeExtension::warning(false));
    EXPECT_EQ(MessageLevelExt::containerColor(MessageLevel::error, light), QColor("#660000"));
    EXPECT_EQ(MessageLevelExt::contentColor(MessageLevel::error, light), QColor("#880000"));
    EXPECT_EQ(MessageLevelExt::iconColor(MessageLevel::error, dark), QColor("#880000"));
}

TEST(MessageLevelExt, UnsetRolesFallBack)
{
    MessageColorScheme s = scheme(false);
    s.onSurfaceVariant.reset();
    s.errorContainer.reset();
    s.onErrorContainer.reset();
    EXPECT_EQ(MessageLevelExt::contentColor(MessageLevel::info, s), QColor("#333333"));
    EXPECT_EQ(MessageLevelExt::containerColor(MessageLevel::error, s), QColor("#550000"));
    EXPECT_EQ(MessageLevelExt::iconColor(MessageLevel::error, s), QColor("#770000"));
}
