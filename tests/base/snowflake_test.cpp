#include "base/argument_error.h"
#include "base/snowflake.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <atomic>
#include <thread>
#include <vector>

using namespace tovrin;

namespace {

constexpr std::int64_t epochMicros = Snowflake::epochMs * 1000;

} // namespace

TEST(Snowflake, LayoutIsTimeWorkerSequence)
{
    // 2024-01-01T00:00:00.001Z plus 500 µs: still millisecond 1.
    Snowflake generator([] { return epochMicros + 1500; });
    EXPECT_EQ(generator.id(), (std::int64_t{1} << 22) | 4096);
}

TEST(Snowflake, IdsInOneMillisecondDifferInTheSequenceOnly)
{
    Snowflake generator([] { return epochMicros + 7000; });
    const std::int64_t first = generator.id();
    const std::int64_t second = generator.id();
    EXPECT_EQ(second - first, 1);
    EXPECT_EQ(first >> 12, second >> 12);
}

TEST(Snowflake, The4097thIdMovesToTheNextMillisecond)
{
    int reads = 0;
    Snowflake generator([&reads] {
        ++reads;
        // The clock stays in millisecond 5 for the first 4096 ids and a few
        // spins more, then moves on.
        return epochMicros + (reads <= 4100 ? 5000 : 6000);
    });
    std::int64_t last = 0;
    for (int i = 0; i < 4096; ++i) {
        last = generator.id();
    }
    EXPECT_EQ(last, (std::int64_t{5} << 22) | 4096 | 4095);
    const std::int64_t next = generator.id();
    EXPECT_EQ(next, (std::int64_t{6} << 22) | 4096);
}

TEST(Snowflake, ClockRunningBackwardsFailsAndRecovers)
{
    std::int64_t now = epochMicros + 10'000;
    Snowflake generator([&now] { return now; });
    const std::int64_t before = generator.id();
    now -= 3000;
    try {
        (void)generator.id();
        ADD_FAILURE() << "no error for a clock that ran backwards";
    } catch (const ArgumentError &error) {
        EXPECT_STREQ(error.what(), "Clock moved backwards. Refusing to generate id for 3 milliseconds");
    }
    now += 3000;
    EXPECT_EQ(generator.id(), before + 1);
}

TEST(Snowflake, BuildIdKeepsAGivenId)
{
    EXPECT_EQ(snowflake.buildId(42), 42);
    const std::int64_t fresh = snowflake.buildId(std::nullopt);
    EXPECT_EQ((fresh >> 12) & 0x3FF, 1);
    EXPECT_GT(fresh >> 22, 0);
}

TEST(Snowflake, ThreadsNeverShareAnId)
{
    constexpr int threads = 8;
    constexpr int perThread = 100'000;
    std::vector<std::vector<std::int64_t>> made(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&made, t] {
            made[t].reserve(perThread);
            for (int i = 0; i < perThread; ++i) {
                made[t].push_back(snowflake.id());
            }
        });
    }
    for (auto &worker : workers) {
        worker.join();
    }
    QSet<std::int64_t> all;
    all.reserve(threads * perThread);
    for (const auto &ids : made) {
        for (std::int64_t id : ids) {
            all.insert(id);
        }
    }
    EXPECT_EQ(all.size(), threads * perThread);
}

TEST(UuidV4, HasVersionAndVariant)
{
    static const QRegularExpression shape(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = uuidV4();
        EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(UniqueId, IsMicrosecondsThenEightLetters)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9]{16,}[a-z]{8}$"));
    const QString id = uniqueId();
    EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
    EXPECT_NE(uniqueId(), uniqueId());
}
