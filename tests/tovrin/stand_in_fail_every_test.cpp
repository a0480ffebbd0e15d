#include "service_fixture.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <vector>

namespace tovrin {
namespace {

// Long runs lean on the client's recovery with a service that fails every
// Nth request of the client; its own control paths never count or fail.
TEST(StandInFailEveryTest, EveryNthClientRequestFailsAndControlPathsDoNot)
{
    standin::StandInService::Options options = test::standInOptions();
    options.failEvery = 3;
    standin::StandInService service(options);
    service.start();
    httplib::Client client("127.0.0.1", service.port());
    client.set_read_timeout(10, 0);
    std::vector<int> statuses;
    for (int i = 0; i < 6; ++i) {
        const auto control = client.Get("/_stand-in/requests");
        ASSERT_TRUE(control);
        EXPECT_EQ(control->status, 200);
        const auto answer = client.Get("/bucket-a/config.json");
        ASSERT_TRUE(answer);
        statuses.push_back(answer->status);
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 503, 200, 200, 503}));
    service.stop();
}

} // namespace
} // namespace tovrin
