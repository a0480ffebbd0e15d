/*
 * Runs the outbound IP lookup against a recording core, then feeds hand-written answers to the
 * parser. The lookup goes through a real CoreController, so the recorded arguments are the ones a
 * core would receive. The parser tests pair a body with the url of one entry of ipInfoSources(),
 * because the url is what decides how the body is read. The tests refer to sources by index, so
 * reordering that list breaks them.
 */
#include "core/core_controller.h"
#include "core/outbound_ip_lookup.h"
#include "support/printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

/// A core that records the one outboundIp call it gets and answers nothing.
class OutboundIpRecordingCore : public CoreHandlerInterface {
public:
    // Both stay empty until a call arrives, which lets the test tell a missing call from one with
    // wrong arguments.
    std::optional<Json> arguments;
    std::optional<std::chrono::milliseconds> timeout;

    QCoro::Task<std::optional<Json>> invokeMethod(
        CoreMethod method, std::optional<Json> args, std::optional<std::chrono::milliseconds> limit, JsonKind) override
    {
        // This has to be an EXPECT: an ASSERT expands to a plain return, which a coroutine doesn't
        // allow.
        EXPECT_EQ(method, CoreMethod::outboundIp);
        arguments = std::move(args);
        timeout = limit;
        co_return std::nullopt;
    }
};

// Builds the answer the parser would get from the source at that index. The error text is left at
// its default, so a test that wants one sets it afterwards.
OutboundIpResult answerFrom(int source, QString body)
{
    OutboundIpResult result;
    result.url = ipInfoSources().at(source).first;
    result.body = std::move(body);
    return result;
}

} // namespace

TEST(OutboundIpLookup, SendsAllNineSourcesInOrderWithTheTimeout)
{
    OutboundIpRecordingCore core;
    CoreController controller(core);
    EXPECT_EQ(test::runTask(lookupOutboundIp(controller, QStringLiteral("DIRECT"))), std::nullopt);

    ASSERT_TRUE(core.arguments);
    EXPECT_EQ((*core.arguments)["proxy-name"], "DIRECT");
    EXPECT_EQ((*core.arguments)["timeout"], 6000);
    // Asserted rather than expected, since the loop below indexes nine entries.
    ASSERT_EQ((*core.arguments)["urls"].size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ((*core.arguments)["urls"][i].get<QString>(), ipInfoSources().at(i).first);
    }
    // The limit on the call, 17 s, is longer than the 6000 ms sent in the arguments, so the core
    // has time left to report its own timeout.
    EXPECT_EQ(core.timeout, std::chrono::seconds(17));
}

TEST(OutboundIpLookup, SourcesHaveDistinctAddresses)
{
    // The set drops duplicates, so two sources sharing an address would leave 8 entries.
    QSet<QString> urls;
    for (const auto &source : ipInfoSources()) {
        urls.insert(source.first);
    }
    EXPECT_EQ(urls.size(), 9);
}

// One body in each source's own format, read by that source's reader.
TEST(ParseOutboundIp, ReadsEachSourceFormat)
{
    struct Row {
        int source;
        QString body;
        IpInfo expected;
    };
    // Row 0 is key=value lines, the rest JSON. Row 7 keeps the code one level down, and row 8 must
    // take "KR" from "cc", as its "country" holds a name.
    const QList<Row> rows{
        {0, "fl=1\nip=203.0.113.1\nloc=NL\nwarp=off\n", {"203.0.113.1", "NL"}},
        {1, R"({"ip":"203.0.113.2","country_code":"DE"})", {"203.0.113.2", "DE"}},
        {2, R"({"ip":"203.0.113.3","country":"FR"})", {"203.0.113.3", "FR"}},
        {3, R"({"ip":"203.0.113.4","country_code":"JP"})", {"203.0.113.4", "JP"}},
        {4, R"({"query":"203.0.113.5","countryCode":"US"})", {"203.0.113.5", "US"}},
        {5, R"({"ip":"203.0.113.6","country_code":"SG"})", {"203.0.113.6", "SG"}},
        {6, R"({"ip":"203.0.113.7","country":"GB"})", {"203.0.113.7", "GB"}},
        {7, R"({"ip":"203.0.113.8","location":{"country_code":"CA"}})", {"203.0.113.8", "CA"}},
        {8, R"({"ip":"203.0.113.9","country":"Korea","cc":"KR"})", {"203.0.113.9", "KR"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(parseOutboundIp(answerFrom(row.source, row.body)), row.expected);
    }
}

TEST(ParseOutboundIp, GivesNoValueForMissingErrorEmptyForeignOrUnreadableAnswers)
{
    // The body is one that source 1 reads successfully above, so the error text alone must
    // suppress the value. The foreign answer reuses it in the same way, with the url as the sole
    // difference.
    auto withError = answerFrom(1, R"({"ip":"203.0.113.2","country_code":"DE"})");
    withError.error = QStringLiteral("all sources failed");
    auto foreign = answerFrom(1, R"({"ip":"203.0.113.2","country_code":"DE"})");
    foreign.url = QStringLiteral("https://elsewhere.invalid/");

    struct Row {
        const char *name;
        std::optional<OutboundIpResult> result;
    };
    const QList<Row> rows{
        {"no result", std::nullopt},
        {"an error text", withError},
        {"an empty body", answerFrom(1, "")},
        {"an address not among the sources", foreign},
        {"a trace without loc", answerFrom(0, "ip=203.0.113.1\n")},
        {"JSON that does not parse", answerFrom(1, "{\"ip\":")},
        {"JSON that is not an object", answerFrom(1, R"(["203.0.113.2","DE"])")},
        {"a field of another type", answerFrom(2, R"({"ip":"203.0.113.3","country":5})")},
        {"a missing field", answerFrom(4, R"({"countryCode":"US"})")},
        {"location not a map", answerFrom(7, R"({"ip":"203.0.113.8","location":"CA"})")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parseOutboundIp(row.result), std::nullopt);
    }
}
