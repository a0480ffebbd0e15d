#include "base/message_exception.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

TEST(MessageExceptionTest, TextFormIsTheMessageItself)
{
    const MessageException error(QStringLiteral("script did not return a configuration object"));
    EXPECT_EQ(error.toString(), QStringLiteral("script did not return a configuration object"));
    EXPECT_EQ(error.message(), error.toString());
    EXPECT_STREQ(error.what(), "script did not return a configuration object");
}

TEST(MessageExceptionTest, KeepsNonAsciiText)
{
    const MessageException error(QStringLiteral("仅支持 tcp 或 udp"));
    EXPECT_EQ(QString::fromUtf8(error.what()), error.message());
}

} // namespace
