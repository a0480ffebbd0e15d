#include "base/message_exception.h"
#include "common/config/javascript.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tovrin;

namespace {

/// Installs a fake evaluator for one test and puts the previous one back.
class FakeEvaluator {
public:
    explicit FakeEvaluator(ScriptEvaluator fake)
        : previous_(scriptEvaluator())
    {
        scriptEvaluator() = std::move(fake);
    }
    ~FakeEvaluator() { scriptEvaluator() = previous_; }
    FakeEvaluator(const FakeEvaluator &) = delete;
    FakeEvaluator &operator=(const FakeEvaluator &) = delete;

private:
    ScriptEvaluator previous_;
};

ScriptEvaluator answering(QString answer, QString *seenConfig = nullptr)
{
    return [answer, seenConfig](QString, QString config) -> QCoro::Task<QString> {
        if (seenConfig) {
            *seenConfig = config;
        }
        co_return answer;
    };
}

} // namespace

TEST(HandleEvaluate, ReturnsTheScriptsConfigurationAndAddsProxyProviders)
{
    QString seen;
    FakeEvaluator fake(answering(QStringLiteral(R"({"mode":"global"})"), &seen));
    const Json result = test::runTask(handleEvaluate(QStringLiteral("main"), Json::parse(R"({"mode":"rule"})")));
    EXPECT_EQ(result, Json::parse(R"({"mode":"global"})"));
    EXPECT_EQ(seen, QStringLiteral(R"({"mode":"rule","proxy-providers":{}})"));
}

TEST(HandleEvaluate, ScriptReturningAListFails)
{
    FakeEvaluator fake(answering(QStringLiteral("[1,2]")));
    try {
        (void)test::runTask(handleEvaluate(QStringLiteral("main"), Json::object()));
        FAIL() << "no failure";
    } catch (const MessageException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("script did not return a configuration object"));
    }
}

TEST(HandleEvaluate, EvaluationErrorBecomesAMessage)
{
    FakeEvaluator fake([](QString, QString) -> QCoro::Task<QString> {
        throw std::runtime_error("ReferenceError: x is not defined");
        co_return QString();
    });
    try {
        (void)test::runTask(handleEvaluate(QStringLiteral("x"), Json::object()));
        FAIL() << "no failure";
    } catch (const MessageException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("ReferenceError: x is not defined"));
    }
}

TEST(HandleEvaluate, AnswerThatIsNotJsonFailsWithTheDecodersError)
{
    FakeEvaluator fake(answering(QStringLiteral("not json")));
    EXPECT_THROW((void)test::runTask(handleEvaluate(QStringLiteral("main"), Json::object())), Json::parse_error);
}

TEST(HandleEvaluate, FailsBeforeAnEvaluatorIsInstalled)
{
    EXPECT_THROW((void)test::runTask(handleEvaluate(QStringLiteral("main"), Json::object())), MessageException);
}
