/*
 * Checks how a log entry from the core becomes a Log and is written back. The level and the text
 * come from the keys LogLevel and Payload, but the time is taken from the clock at the moment of
 * reading. A round trip therefore keeps the level and the text and changes the time.
 */
#include "models/core_log.h"

#include "base/json_read.h"
#include "base/time_text.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace tovrin;

namespace {

// Checks the digits and separators, not whether the date exists.
bool isReadingTime(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"));
    return shape.match(text).hasMatch();
}

} // namespace

TEST(LogJson, ReadsTheCoreKeys)
{
    struct Case {
        const char *json;
        LogLevel level;
        const char *payload;
    };
    // A missing key and a null one are treated alike: the level falls back to info and the text to
    // empty.
    const Case cases[] = {
        {R"({"LogLevel": "warning", "Payload": "dial failed"})", LogLevel::warning, "dial failed"},
        {R"({"LogLevel": "debug", "Payload": ""})", LogLevel::debug, ""},
        {R"({"LogLevel": "silent"})", LogLevel::silent, ""},
        {R"({"Payload": "no level"})", LogLevel::info, "no level"},
        {R"({"LogLevel": null, "Payload": null})", LogLevel::info, ""},
    };
    for (const auto &c : cases) {
        const Log line = Log::fromJson(parseJson(QByteArray(c.json)));
        EXPECT_EQ(line.logLevel, c.level) << c.json;
        EXPECT_EQ(line.payload, c.payload) << c.json;
    }
}

TEST(LogJson, RejectsUnknownLevelsAndMistypedValues)
{
    // Level words must match exactly, so neither "warn" nor "INFO" passes for a known level.
    for (const char *json :
        {R"({"LogLevel": "warn"})", R"({"LogLevel": "INFO"})", R"({"LogLevel": 2})", R"({"Payload": 5})", "[]"}) {
        EXPECT_ANY_THROW(Log::fromJson(parseJson(QByteArray(json)))) << json;
    }
}

TEST(LogJson, TimeIsTheMomentOfReading)
{
    const QString before = DateTimeExtension::showFull(DateTime::now());
    const Log line
        = Log::fromJson(parseJson(QByteArrayLiteral(R"({"Payload": "x", "dateTime": "1999-01-01 00:00:00"})")));
    const QString after = DateTimeExtension::showFull(DateTime::now());
    EXPECT_TRUE(isReadingTime(line.dateTime)) << line.dateTime.toStdString();
    // The two clock readings bracket the result, since the second may change between calls.
    // Comparing text works because the format has a fixed width and runs from year to second.
    EXPECT_GE(line.dateTime, before);
    EXPECT_LE(line.dateTime, after);
}

TEST(LogJson, WritesTheCoreKeysAndReadingBackRestampsTheTime)
{
    const Log line{LogLevel::error, "boom", "2000-02-03 04:05:06"};
    const Json written = line.toJson();
    EXPECT_EQ(written.dump(), R"({"LogLevel":"error","Payload":"boom","dateTime":"2000-02-03 04:05:06"})");
    const Log reread = Log::fromJson(written);
    EXPECT_EQ(reread.logLevel, line.logLevel);
    EXPECT_EQ(reread.payload, line.payload);
    // The stored time lies in the past, so a fresh stamp cannot equal it.
    EXPECT_NE(reread.dateTime, line.dateTime);
}

TEST(LogRecord, TextFormAndHash)
{
    const Log line{LogLevel::info, "hi", "2000-02-03 04:05:06"};
    EXPECT_EQ(line.toString(), "Log(logLevel: LogLevel.info, payload: hi, dateTime: 2000-02-03 04:05:06)");
    EXPECT_EQ(line.hash(), Log(line).hash());
}
