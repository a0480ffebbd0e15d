/*
 * Tests the soak probe's two halves: parsing its switch into options, and its report. Events sent
 * to a `CoreEventManager` arrive through the event loop and are counted by type, and `takeReport`
 * returns the counts with the worst stall and resets that stall.
 */
#include "manager/soak_probe.h"

#include "state/provider_container.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(SoakProbeTest, TheSwitchReadsAnIntervalAndTheRestartOption)
{
    struct Case {
        const char *text;
        bool made;
        int reportMs;
        bool restart;
    };
    // The interval must be a number above zero, and an unknown word after the comma rejects the
    // whole text rather than being ignored.
    const Case cases[] = {
        {"10000", true, 10000, false},
        {"500,restart-lost-core", true, 500, true},
        {"", false, 0, false},
        {"0", false, 0, false},
        {"soon", false, 0, false},
        {"500,restart-everything", false, 0, false},
    };
    for (const Case &c : cases) {
        const std::optional<SoakProbeOptions> options = SoakProbeOptions::parse(QString::fromUtf8(c.text));
        // Stops at a mismatch and names the input, which the table rows would otherwise not
        // reveal.
        ASSERT_EQ(options.has_value(), c.made) << c.text;
        if (options) {
            EXPECT_EQ(options->reportMs, c.reportMs) << c.text;
            EXPECT_EQ(options->restartLostCore, c.restart) << c.text;
        }
    }
}

TEST(SoakProbeTest, TheReportCountsTheEventsReceivedByTypeAndStartsTheStallAfresh)
{
    ProviderContainer container;
    CoreEventManager events;
    // A minute's interval is far longer than this test should run, so the report is taken by hand
    // below.
    SoakProbe probe(container, SoakProbeOptions{60000, false}, events);
    // Two events of one type show that each is counted, even if they are delivered together.
    events.sendEvent(CoreEvent{CoreEventType::log, Json{{"LogLevel", "info"}, {"Payload", "one"}}});
    events.sendEvent(CoreEvent{CoreEventType::log, Json{{"LogLevel", "info"}, {"Payload", "two"}}});
    events.sendEvent(CoreEvent{CoreEventType::delay, Json{{"name", "a"}, {"url", "http://t"}, {"value", 40}}});
    events.sendEvent(CoreEvent{CoreEventType::crash, Json("core done")});
    // Delivery needs the event loop. The limit of 20 passes makes lost events fail the test
    // instead of hanging it.
    for (int i = 0; i < 20 && events.hasPending(); ++i) {
        QCoreApplication::processEvents();
    }
    const QString report = probe.takeReport();
    // The stall figure depends on the machine, so the text is checked around it. The ending fixes
    // the order of the types and shows that types without events are listed as 0.
    EXPECT_TRUE(report.startsWith(QStringLiteral("soak probe: stall-ms="))) << report.toStdString();
    EXPECT_TRUE(report.endsWith(QStringLiteral(" events=log:2,delay:1,request:0,requestTraffic:0,dns:0,loaded:0,"
                                               "crash:1,geoUpdate:0,routeChanged:0,dialerLoop:0")))
        << report.toStdString();
    // Read straight after the report with no event loop pass between, so no new stall can have
    // been measured yet.
    EXPECT_EQ(probe.worstStallMs(), 0);
}

} // namespace
} // namespace tovrin
