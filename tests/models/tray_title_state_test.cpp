/*
 * Checks text and equality of the tray title state and of a message whose action is held through a
 * shared pointer.
 */
#include "models/common_message.h"
#include "models/tray_title_state.h"

#include <gtest/gtest.h>

using namespace tovrin;

TEST(TrayTitleState, TextFormStartsWithTheTraffic)
{
    EXPECT_TRUE(TrayTitleState{}.toString().startsWith(QStringLiteral("TrayTitleState(traffic: ")));
    EXPECT_NE((TrayTitleState{Traffic{1, 2}, true}), (TrayTitleState{Traffic{1, 2}, false}));
}

TEST(CommonMessage, ActionsAreEqualOnlyWhenTheyAreTheSameObject)
{
    const auto action = std::make_shared<const std::function<void()>>([] {});
    const CommonMessage a{QStringLiteral("id"), QStringLiteral("Saved"), MessageLevel::success, std::chrono::seconds(2),
        MessageAction{QStringLiteral("Undo"), action}};
    CommonMessage b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // Both functions do nothing, yet the messages must differ, because equality compares the
    // pointers and not what the functions do.
    b.actionState->action = std::make_shared<const std::function<void()>>([] {});
    EXPECT_NE(a, b);
}
