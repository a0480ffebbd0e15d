#include "service_fixture.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>

namespace tovrin {
namespace {

// Test suites stop a service after every test while the application's client
// still holds its connections open: the stop must end them, not wait out the
// library's five seconds of idle time per connection. Over TLS too, where the
// worker waits inside the session.
TEST(StandInStopTest, AStopEndsKeptAliveConnectionsAtOnce)
{
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        standin::StandInService::Options options = test::standInOptions();
        options.tls = tls;
        standin::StandInService service(options);
        service.start();
        httplib::Client client(service.origin());
        client.enable_server_certificate_verification(false);
        client.set_keep_alive(true);
        const auto answer = client.Get("/_stand-in/requests");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);

        const auto start = std::chrono::steady_clock::now();
        service.stop();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3))
            << "the stop waited for the idle connection";
        EXPECT_FALSE(client.Get("/_stand-in/requests")) << "the stopped service still answered";
    }
}

} // namespace
} // namespace tovrin
