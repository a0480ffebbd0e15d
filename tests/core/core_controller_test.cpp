/*
 * Tests the controller that puts typed operations on top of calls to the core, with no real core
 * running. A recording handler sits at the far end: it stores the method, arguments and time-out
 * of each call and answers through a function that the test sets, where an empty optional means
 * that no answer came. The fixture joins this handler, paths inside a temporary folder and the
 * controller. A table covers the operations that make one plain call; the tests after it take
 * those that reshape answers, work on files or make several calls in a row.
 */
#include "base/common_print.h"
#include "base/yaml_reader.h"
#include "common/files/app_path.h"
#include "common/files/file_ext.h"
#include "core/core_controller.h"
#include "core/records/age_secret_key_required_exception.h"
#include "core/records/core_method_exception.h"
#include "support/log_capture.h"
#include "support/printers.h"
#include "support/run_task.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

/// One call as the facade handed it over.
struct RecordedCoreCall {
    CoreMethod method = CoreMethod::message;
    // Empty when no arguments were passed at all, which differs from a JSON null; the resetTraffic
    // test relies on the difference.
    std::optional<Json> arguments;
    // Empty when the controller set no limit of its own for the call.
    std::optional<std::chrono::milliseconds> timeout;
};

/// A core that answers from a script and records every call.
class RecordingCoreHandler : public CoreHandlerInterface {
public:
    QList<RecordedCoreCall> calls;
    /// Nothing by default: every call behaves as one that timed out.
    std::function<std::optional<Json>(const RecordedCoreCall &)> answer
        = [](const RecordedCoreCall &) { return std::optional<Json>(); };

    // Stores the call before it answers, so a call whose answer throws is still counted. The
    // answer function runs inside this coroutine, so an exception from it surfaces where the
    // controller awaits the call. The JsonKind is ignored.
    QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, std::optional<Json> arguments,
        std::optional<std::chrono::milliseconds> timeout, JsonKind) override
    {
        calls.append(RecordedCoreCall{method, std::move(arguments), timeout});
        // The arguments were moved into the record, so the answer function is given the stored
        // call.
        co_return answer(calls.back());
    }

    // Gives the methods in call order, for tests that check a whole sequence at once.
    [[nodiscard]] QList<CoreMethod> methods() const
    {
        QList<CoreMethod> out;
        for (const auto &call : calls) {
            out.append(call.method);
        }
        return out;
    }
};

// A file that cannot be opened reads as empty text, so a missing file appears as a failed
// comparison in the caller and not as an error here.
QString readFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Creates the file or replaces its content. A failed ASSERT leaves only this function, not the
// test that called it, so the test then runs on without the file.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

/// The outcome of an operation as text: its value, or the code and message
/// it raised.
QString outcomeOf(const std::function<QCoro::Task<QString>()> &run)
{
    // The operation is both created and run inside the try block. Only CoreMethodException turns
    // into text: code "rule_set_empty" with message "empty" gives "raises rule_set_empty: empty".
    // Other exceptions pass through and fail the test.
    try {
        return test::runTask(run());
    } catch (const CoreMethodException &error) {
        return QStringLiteral("raises %1: %2").arg(error.code(), error.message());
    }
}

class CoreControllerTest : public ::testing::Test {
protected:
    // The order of these members matters, since C++ builds them from the top down and destroys
    // them in reverse: the controller is given core and paths, so both are declared before it, and
    // the folder that the paths read comes first.
    QTemporaryDir home;
    // The two coroutines read the folder when they are called: the first gives the temporary
    // folder itself, the second its "tmp" child.
    AppPath paths{[this]() -> QCoro::Task<QString> { co_return home.path(); },
        [this]() -> QCoro::Task<QString> { co_return home.filePath("tmp"); }};
    RecordingCoreHandler core;
    CoreController controller{core, paths};

    [[nodiscard]] QString profilePath(const QString &name) const { return home.filePath(name); }
};

// ---- every operation: method, arguments, time-out, missing result ----

struct OperationRow {
    const char *name;
    // Turns the result into text, so that operations with different result types fit into one
    // table.
    std::function<QCoro::Task<QString>(CoreController &)> run;
    CoreMethod method;
    // A null here also covers a call without arguments, because the test reads absent arguments as
    // null.
    Json arguments;
    std::optional<std::chrono::milliseconds> timeout;
    // The text expected when the core gives no answer: a neutral value such as "false" or "0",
    // "none" for an empty optional, or the code and message raised.
    QString whenMissing;
};

// Writes an empty optional as "none", so a missing result can be told from a present one in the
// table.
template <typename T> QString text(const std::optional<T> &value)
{
    return value ? value->toString() : QStringLiteral("none");
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Builds a row for each operation that makes one call and needs no files. Where the expected
// arguments come from toJson(), the row proves that the controller passes on the object's own
// JSON, not what that JSON contains. An operation added here must make exactly one call when the
// core does not answer.
std::vector<OperationRow> operationRows()
{
    using C = CoreController;
    // The lambdas below capture these objects by value, since the locals are gone by the time the
    // rows are run.
    SetupParams setup;
    UpdateParams update;
    const ChangeProxyParams change{QStringLiteral("G"), QStringLiteral("a")};
    OutboundIpParams outbound;
    outbound.proxyName = QStringLiteral("a");
    outbound.urls = {QStringLiteral("https://ip.example/")};
    // This value travels within the arguments; the time-out of the call itself is a separate 17 s
    // in the last row.
    outbound.timeout = 6000;
    return {
        {"isInit", [](C &c) -> QCoro::Task<QString> { co_return boolText(co_await c.isInit()); }, CoreMethod::getIsInit,
            Json(), std::nullopt, "false"},
        {"setupConfig", [setup](C &c) -> QCoro::Task<QString> { co_return co_await c.setupConfig(setup); },
            CoreMethod::setupConfig, setup.toJson(), std::nullopt,
            "raises no_response: Core did not answer setupConfig"},
        {"updateConfig", [update](C &c) -> QCoro::Task<QString> { co_return co_await c.updateConfig(update); },
            CoreMethod::updateConfig, update.toJson(), std::nullopt,
            "raises no_response: Core did not answer updateConfig"},
        {"validateConfig", [](C &c) -> QCoro::Task<QString> { co_return co_await c.validateConfig("/p/1.yaml"); },
            CoreMethod::validateConfig, Json("/p/1.yaml"), std::nullopt,
            "raises no_response: Core did not answer validateConfig"},
        {"compileRuleSet",
            [](C &c) -> QCoro::Task<QString> {
                // Without an answer this line raises, so the return after it is not reached in
                // this table.
                co_await c.compileRuleSet("ads", "https://r.example/ads.yaml");
                co_return QString();
            },
            CoreMethod::compileRuleSet, Json{{"name", "ads"}, {"url", "https://r.example/ads.yaml"}}, std::nullopt,
            "raises no_response: Core did not answer compileRuleSet"},
        {"getProxiesGroups",
            [](C &c) -> QCoro::Task<QString> {
                // None of these four parameters goes to the core: the row expects null arguments.
                // A missing answer counts as a list of zero groups, not as an error.
                const GroupList groups
                    = co_await c.getProxiesGroups("https://t.example/", {}, {}, ProxiesSortType::none);
                co_return QString::number(groups.size());
            },
            CoreMethod::getProxies, Json(), std::nullopt, "0"},
        {"getTraffic", [](C &c) -> QCoro::Task<QString> { co_return (co_await c.getTraffic(true)).toString(); },
            CoreMethod::getTraffic, Json(true), std::nullopt, "Traffic(up: 0, down: 0)"},
        {"getTotalTraffic",
            [](C &c) -> QCoro::Task<QString> { co_return (co_await c.getTotalTraffic(false)).toString(); },
            CoreMethod::getTotalTraffic, Json(false), std::nullopt, "Traffic(up: 0, down: 0)"},
        {"startListener", [](C &c) -> QCoro::Task<QString> { co_return boolText(co_await c.startListener()); },
            CoreMethod::startListener, Json(), std::nullopt, "false"},
        {"stopListener", [](C &c) -> QCoro::Task<QString> { co_return boolText(co_await c.stopListener()); },
            CoreMethod::stopListener, Json(), std::nullopt, "false"},
        {"getDelay",
            [](C &c) -> QCoro::Task<QString> { co_return text(co_await c.getDelay("https://t.example/", "a")); },
            CoreMethod::asyncTestDelay,
            Json{{"proxy-name", "a"}, {"timeout", 8000}, {"test-url", "https://t.example/"}}, 30s, "none"},
        {"resetConnections",
            [](C &c) -> QCoro::Task<QString> {
                co_await c.resetConnections();
                // The operation has no result to show, so reaching "done" is the proof that a
                // missing answer raised nothing.
                co_return QStringLiteral("done");
            },
            CoreMethod::resetConnections, Json(), std::nullopt, "done"},
        {"closeConnections",
            [](C &c) -> QCoro::Task<QString> {
                co_await c.closeConnections();
                co_return QStringLiteral("done");
            },
            CoreMethod::closeConnections, Json(), std::nullopt, "done"},
        {"changeProxy",
            [change](C &c) -> QCoro::Task<QString> { co_return (co_await c.changeProxy(change)).toString(); },
            CoreMethod::changeProxy, change.toJson(), std::nullopt,
            "raises no_response: Core did not answer changeProxy"},
        {"getExternalProviders",
            [](C &c) -> QCoro::Task<QString> { co_return QString::number((co_await c.getExternalProviders()).size()); },
            CoreMethod::getExternalProviders, Json(), std::nullopt, "0"},
        {"getExternalProvider",
            [](C &c) -> QCoro::Task<QString> { co_return text(co_await c.getExternalProvider("remote")); },
            CoreMethod::getExternalProvider, Json("remote"), std::nullopt, "none"},
        {"clearEffect", [](C &c) -> QCoro::Task<QString> { co_return co_await c.clearEffect(42); },
            CoreMethod::clearEffect, Json(42), std::nullopt, "raises no_response: Core did not answer clearEffect"},
        {"decodeShareLinks",
            [](C &c) -> QCoro::Task<QString> {
                // The list must not be empty, because an empty one sends no call and the check for
                // exactly one call would fail.
                const QStringList links{QStringLiteral("ss://a"), QStringLiteral("vmess://b")};
                co_return QString::number((co_await c.decodeShareLinks(links)).size());
            },
            CoreMethod::decodeShareLinks, Json{"ss://a", "vmess://b"}, std::nullopt,
            "raises no_response: Core did not answer decodeShareLinks"},
        {"watchRoute", [](C &c) -> QCoro::Task<QString> { co_return text(co_await c.watchRoute(true)); },
            CoreMethod::watchRoute, Json(true), std::nullopt, "none"},
        {"outboundIp", [outbound](C &c) -> QCoro::Task<QString> { co_return text(co_await c.outboundIp(outbound)); },
            CoreMethod::outboundIp, outbound.toJson(), 17s, "none"},
    };
}

TEST_F(CoreControllerTest, EveryOperationSendsItsMethodArgumentsAndTimeOutAndAppliesItsMissingResultRule)
{
    // The vector is a temporary that lives until the loop ends, and the lambdas need that: a
    // coroutine lambda reads its captures from the lambda object, which must stay alive while the
    // task runs.
    for (const OperationRow &row : operationRows()) {
        SCOPED_TRACE(row.name);
        // The handler is shared by the rows, so its record is emptied before each one to make the
        // count of one meaningful.
        core.calls.clear();
        EXPECT_EQ(outcomeOf([&] { return row.run(controller); }), row.whenMissing);
        ASSERT_EQ(core.calls.size(), 1);
        EXPECT_EQ(core.calls[0].method, row.method);
        // Absent arguments and a JSON null compare as equal here.
        EXPECT_EQ(core.calls[0].arguments.value_or(Json()), row.arguments);
        EXPECT_EQ(core.calls[0].timeout, row.timeout);
    }
}

TEST_F(CoreControllerTest, ANullAnswerCountsAsMissing)
{
    // The optional holds a value this time, but that value is JSON null. The controller has to
    // treat it like no answer: isInit falls back to false and validateConfig raises.
    core.answer = [](const RecordedCoreCall &) { return std::optional<Json>(Json()); };
    EXPECT_FALSE(test::runTask(controller.isInit()));
    EXPECT_EQ(outcomeOf([&] { return controller.validateConfig("/p"); }),
        "raises no_response: Core did not answer validateConfig");
}

TEST_F(CoreControllerTest, GetConfigAndProfileBaseUseTheProfilePathAndMissingAnswersRaiseEmptyResult)
{
    // The handler gives no answer by default, so both operations raise; their calls are recorded
    // before that, which lets the test check the paths afterwards.
    EXPECT_EQ(outcomeOf([&]() -> QCoro::Task<QString> {
        co_await controller.getConfig(7);
        co_return QString();
    }),
        "raises empty_result: Core returned an empty config result");
    EXPECT_EQ(outcomeOf([&]() -> QCoro::Task<QString> {
        co_await controller.getProfileBase(7);
        co_return QString();
    }),
        "raises empty_result: Core returned an empty profile base");
    // Profile 7 becomes profiles/7.yaml inside the home folder, and the path is sent as a bare
    // JSON string, not wrapped in an object.
    const Json path = Json(QDir(home.path()).filePath("profiles/7.yaml"));
    ASSERT_EQ(core.calls.size(), 2);
    EXPECT_EQ(core.calls[0].method, CoreMethod::getConfig);
    EXPECT_EQ(core.calls[0].arguments, path);
    EXPECT_EQ(core.calls[1].method, CoreMethod::getProfileBase);
    EXPECT_EQ(core.calls[1].arguments, path);
}

TEST_F(CoreControllerTest, GetConfigMovesTheRuleListUnderRules)
{
    struct Row {
        const char *name;
        Json answer;
        Json expected;
    };
    // The "rule" list takes over the "rules" key whatever was there: in the second row "x" gives
    // way to "MATCH,G". In the third there is no "rule", so "rules" becomes null and does not keep
    // "x", while "port" stays 7.
    const Row rows[] = {
        {"rule moved", Json{{"mode", "rule"}, {"rule", {"MATCH,DIRECT"}}},
            Json{{"mode", "rule"}, {"rules", {"MATCH,DIRECT"}}}},
        {"rule replaces rules", Json{{"rules", {"x"}}, {"rule", {"MATCH,G"}}}, Json{{"rules", {"MATCH,G"}}}},
        {"no rule gives null rules", Json{{"rules", {"x"}}, {"port", 7}}, Json{{"rules", nullptr}, {"port", 7}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        core.answer = [&](const RecordedCoreCall &) { return std::optional<Json>(row.answer); };
        const Json config = test::runTask(controller.getConfig(1));
        EXPECT_EQ(config, row.expected);
        EXPECT_FALSE(config.contains("rule"));
    }
}

TEST_F(CoreControllerTest, GetProfileBaseDropsTheRuleListButKeepsTheCounts)
{
    // The answer carries two different things with similar names: "rule" is the list inside the
    // config, "rules" is the count beside it.
    core.answer = [](const RecordedCoreCall &) {
        return std::optional<Json>(
            Json{{"config", {{"rule", {"MATCH,DIRECT"}}, {"mode", "rule"}}}, {"digest", "abc"}, {"rules", 1}});
    };
    const ProfileBaseResult result = test::runTask(controller.getProfileBase(3));
    // The list is removed and, unlike in getConfig, no "rules" key takes its place in the config.
    EXPECT_EQ(result.base.config, (Json{{"mode", "rule"}}));
    EXPECT_EQ(result.base.rules, 1);
    EXPECT_EQ(result.path, QDir(home.path()).filePath("profiles/3.yaml"));
}

TEST_F(CoreControllerTest, CompileRuleSetReadsBothEnumerationsByName)
{
    struct Row {
        const char *name;
        Json answer;
        std::optional<CompiledRuleSet> expected;
    };
    // Names must match exactly, so "Domain" with a capital is refused, as are an absent format and
    // a number in its place. A row with nullopt is one that must throw.
    const Row rows[] = {
        {"domain yaml", Json{{"behavior", "domain"}, {"format", "yaml"}},
            CompiledRuleSet{RuleProviderBehavior::domain, RuleProviderFormat::yaml}},
        {"classical mrs", Json{{"behavior", "classical"}, {"format", "mrs"}},
            CompiledRuleSet{RuleProviderBehavior::classical, RuleProviderFormat::mrs}},
        {"unknown behavior", Json{{"behavior", "Domain"}, {"format", "yaml"}}, std::nullopt},
        {"missing format", Json{{"behavior", "ipcidr"}}, std::nullopt},
        {"format not text", Json{{"behavior", "ipcidr"}, {"format", 1}}, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        core.answer = [&](const RecordedCoreCall &) { return std::optional<Json>(row.answer); };
        if (row.expected) {
            EXPECT_EQ(test::runTask(controller.compileRuleSet("n", "u")), *row.expected);
        } else {
            // The exact exception type is left open; the rule is that a bad answer never turns
            // into a default behavior or format.
            EXPECT_THROW(test::runTask(controller.compileRuleSet("n", "u")), std::exception);
        }
    }
}

TEST_F(CoreControllerTest, DecodeShareLinksKeepsOneListPerLink)
{
    EXPECT_TRUE(test::runTask(controller.decodeShareLinks(QStringList())).isEmpty());
    EXPECT_TRUE(core.calls.isEmpty()) << "an empty list sends nothing";

    core.answer = [](const RecordedCoreCall &) {
        // The outer array has one entry per link: the first is a list with two maps and the number
        // 3, the second is text where a list belongs.
        return std::optional<Json>(Json{Json::array({Json{{"name", "a"}}, 3, Json{{"name", "b"}}}), "bad"});
    };
    const auto decoded = test::runTask(controller.decodeShareLinks(QStringList{"ss://a", "ss://b"}));
    ASSERT_EQ(decoded.size(), 2);
    // Only the maps are kept, in their order, so the 3 disappears.
    EXPECT_EQ(decoded[0], (QList<Json>{Json{{"name", "a"}}, Json{{"name", "b"}}}));
    // The unusable entry becomes an empty list and is not dropped, so position 1 still belongs to
    // the second link.
    EXPECT_TRUE(decoded[1].isEmpty());

    // One entry comes back for two links. Results are matched to links by position, so an answer
    // of the wrong length is refused as a whole, as if none had come.
    core.answer = [](const RecordedCoreCall &) { return std::optional<Json>(Json::array({Json::array()})); };
    EXPECT_EQ(outcomeOf([&]() -> QCoro::Task<QString> {
        const QStringList links{QStringLiteral("ss://a"), QStringLiteral("ss://b")};
        co_await controller.decodeShareLinks(links);
        co_return QString();
    }),
        "raises no_response: Core did not answer decodeShareLinks");
}

TEST_F(CoreControllerTest, ExternalProvidersSkipItemsThatAreNotMaps)
{
    const Json provider{{"name", "remote"}, {"type", "Proxy"}, {"count", 2}, {"vehicle-type", "HTTP"},
        {"update-at", "2024-01-02T03:04:05Z"}};
    // Of the three entries only the first is a map; the text and the number are passed over
    // without failing the whole list, which leaves one provider.
    core.answer = [&](const RecordedCoreCall &) { return std::optional<Json>(Json::array({provider, "x", 5})); };
    const auto providers = test::runTask(controller.getExternalProviders());
    ASSERT_EQ(providers.size(), 1);
    EXPECT_EQ(providers[0].name, "remote");
}

TEST_F(CoreControllerTest, ResetTrafficNeverFailsAndLogsTheFailure)
{
    test::LogCapture log;
    core.answer = [](const RecordedCoreCall &) -> std::optional<Json> {
        throw CoreMethodException(QStringLiteral("transport_disconnected"), QStringLiteral("gone"));
    };
    controller.resetTraffic();
    // The test awaits no task for the reset, so it lets the event loop run a moment for the call
    // to fail and be logged.
    test::spinFor(20ms);
    ASSERT_EQ(core.calls.size(), 1);
    EXPECT_EQ(core.calls[0].method, CoreMethod::resetTraffic);
    // There are no arguments at all, not even a JSON null; the table above could not tell the two
    // apart.
    EXPECT_FALSE(core.calls[0].arguments.has_value());
    EXPECT_TRUE(log.contains("resetTraffic failed: "));
}

TEST_F(CoreControllerTest, CoreErrorsPassThroughUnchanged)
{
    core.answer = [](const RecordedCoreCall &) -> std::optional<Json> {
        throw CoreMethodException(QStringLiteral("rule_set_empty"), QStringLiteral("empty"));
    };
    // getTraffic gives zero traffic when the answer is missing, which makes it a good probe here:
    // an error raised by the core is not a missing answer and must not be hidden behind that
    // default.
    EXPECT_EQ(outcomeOf([&]() -> QCoro::Task<QString> {
        co_await controller.getTraffic(false);
        co_return QString();
    }),
        "raises rule_set_empty: empty");
}

TEST_F(CoreControllerTest, SetupConfigWaitsForItsPreloadAndFailsWithIt)
{
    core.answer = [](const RecordedCoreCall &) { return std::optional<Json>(Json("")); };
    bool preloaded = false;
    const QString applied = test::runTask(controller.setupConfig(SetupParams(), [&]() -> QCoro::Task<void> {
        // The wait makes the preload finish late, so the flag is true after setupConfig only if
        // setupConfig waited for it.
        co_await QCoro::sleepFor(10ms);
        preloaded = true;
    }));
    EXPECT_EQ(applied, "");
    EXPECT_TRUE(preloaded);

    EXPECT_THROW(test::runTask(controller.setupConfig(SetupParams(),
                     []() -> QCoro::Task<void> {
                         co_await QCoro::sleepFor(1ms);
                         throw std::runtime_error("preload failed");
                     })),
        std::runtime_error);
    // Each setupConfig made one call, so the call to the core is sent even when the preload fails;
    // the failure shows only in the result.
    EXPECT_EQ(core.calls.size(), 2);
}

TEST_F(CoreControllerTest, InitCopiesOnlyMissingGeoFilesThenInitialisesTheCore)
{
    // This file exists before init with content of its own, and must come through unchanged while
    // the three others are filled in.
    writeFile(home.filePath("GEOIP.dat"), "the user's own");
    core.answer = [](const RecordedCoreCall &) { return std::optional<Json>(Json(true)); };
    EXPECT_TRUE(test::runTask(controller.init(14)));
    EXPECT_EQ(readFile(home.filePath("GEOIP.dat")), "the user's own");
    for (const QString name : {"GEOIP.metadb", "GEOSITE.dat", "ASN.mmdb"}) {
        // The expected content is read from the resources built into the program.
        QFile asset(":/assets/data/" + name);
        ASSERT_TRUE(asset.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(readFile(home.filePath(name)), QString::fromUtf8(asset.readAll())) << name.toStdString();
    }
    // Copying the files takes no call to the core, so the single call is the initialisation, with
    // the home folder and the version that init was given.
    ASSERT_EQ(core.calls.size(), 1);
    EXPECT_EQ(core.calls[0].method, CoreMethod::initClash);
    EXPECT_EQ(core.calls[0].arguments, (Json{{"home-dir", home.path()}, {"version", 14}}));
}

TEST_F(CoreControllerTest, InitReplacesALinkPlantedWhereTheGeoDataGoes)
{
    // Writes replace their target and never follow a link: the link into a
    // folder that does not exist becomes the geo data file itself.
    ASSERT_TRUE(QFile::link(home.filePath("no-such-folder/ASN.mmdb"), home.filePath("ASN.mmdb")));
    // The handler gives no answer here, so the returned value is of no interest; only an exception
    // would fail the test.
    EXPECT_NO_THROW((void)test::runTask(controller.init(1)));
    const QFileInfo geo(home.filePath("ASN.mmdb"));
    EXPECT_TRUE(geo.isFile());
    EXPECT_FALSE(geo.isSymLink());
    // Had the write followed the link, it would have needed this folder; its absence shows that
    // nothing was created at the link's target.
    EXPECT_FALSE(QFileInfo::exists(home.filePath("no-such-folder")));
    EXPECT_EQ(core.calls.size(), 1);
}

// ---- validateProfile on fixture copies ----

TEST_F(CoreControllerTest, ValidateProfileRefusesAnEncryptedFileWithoutAKeyBeforeAnyCall)
{
    const QString path = profilePath("enc.yaml");
    writeFile(path, QByteArray(kAgeArmorBegin) + "\nYWJj\n-----END AGE ENCRYPTED FILE-----\n");
    EXPECT_THROW(test::runTask(controller.validateProfile(path, "")), AgeSecretKeyRequiredException);
    // The check for a key happens on this side, before the core is asked to decrypt or validate.
    EXPECT_TRUE(core.calls.isEmpty());
}

TEST_F(CoreControllerTest, ValidateProfileDecryptsInPlaceThenValidates)
{
    const QString path = profilePath("enc.yaml");
    writeFile(path, QByteArray(kAgeArmorBegin) + "\nYWJj\n-----END AGE ENCRYPTED FILE-----\n");
    // The answer depends on the method because this path makes two different calls: the first
    // returns the decrypted text, the second the outcome of the validation.
    core.answer = [](const RecordedCoreCall &call) -> std::optional<Json> {
        if (call.method == CoreMethod::decryptConfig) {
            return Json("mixed-port: 7890\n");
        }
        return Json("");
    };
    EXPECT_EQ(test::runTask(controller.validateProfile(path, "AGE-SECRET-KEY-1X")), "");
    // Decryption has to come first, since the validation is given only a path and must find
    // readable text there.
    EXPECT_EQ(core.methods(), (QList<CoreMethod>{CoreMethod::decryptConfig, CoreMethod::validateConfig}));
    EXPECT_EQ(core.calls[0].arguments, (Json{{"path", path}, {"age-secret-key", "AGE-SECRET-KEY-1X"}}));
    // The fake core only returns the text and writes nothing, so it was the controller that
    // replaced the encrypted content under the same path.
    EXPECT_EQ(readFile(path), "mixed-port: 7890\n");
}

TEST_F(CoreControllerTest, ValidateProfileOnAValidFileSendsOneValidation)
{
    const QString path = profilePath("ok.yaml");
    writeFile(path, "mixed-port: 7890\n");
    core.answer = [](const RecordedCoreCall &) { return std::optional<Json>(Json("")); };
    EXPECT_EQ(test::runTask(controller.validateProfile(path, "")), "");
    // A file that passes is validated once: no decryption and no conversion is tried.
    EXPECT_EQ(core.methods(), QList<CoreMethod>{CoreMethod::validateConfig});
    EXPECT_EQ(core.calls[0].arguments, Json(path));
}

TEST_F(CoreControllerTest, ValidateProfileKeepsTheFirstErrorWhenNothingConverts)
{
    const QString path = profilePath("bad.yaml");
    writeFile(path, "mode: [\n");
    // Conversion can fail to help in two ways: the core raises an error, or it returns a list
    // without a single map. Both must end alike, with the first validation message as the result
    // and the file untouched.
    for (const bool conversionFails : {false, true}) {
        SCOPED_TRACE(conversionFails ? "conversion fails" : "converts to nothing");
        core.calls.clear();
        core.answer = [conversionFails](const RecordedCoreCall &call) -> std::optional<Json> {
            if (call.method == CoreMethod::validateConfig) {
                return Json("yaml: line 1: did not find expected node content");
            }
            if (conversionFails) {
                throw CoreMethodException(QStringLiteral("convert_failed"), QStringLiteral("no"));
            }
            return Json::array({"not a map"});
        };
        EXPECT_EQ(
            test::runTask(controller.validateProfile(path, "")), "yaml: line 1: did not find expected node content");
        // No second validation follows, because the file did not change.
        EXPECT_EQ(core.methods(), (QList<CoreMethod>{CoreMethod::validateConfig, CoreMethod::convertProxies}));
        EXPECT_EQ(readFile(path), "mode: [\n");
    }
}

TEST_F(CoreControllerTest, ValidateProfileRewritesABareProxyListAndValidatesAgain)
{
    const QString path = profilePath("list.txt");
    writeFile(path, "ss://YWVzLTEyOC1nY206eA@127.0.0.1:9#a\n");
    // Counts the validations, so that the first can report an error, which sets off the
    // conversion, and the second can give a different answer for the rewritten file.
    int validations = 0;
    core.answer = [&](const RecordedCoreCall &call) -> std::optional<Json> {
        if (call.method == CoreMethod::convertProxies) {
            // The second entry is text and not a map, so it must be missing from the file that is
            // written.
            return Json::array({Json{{"name", "a"}, {"type", "ss"}, {"port", 9}}, "dropped"});
        }
        return Json(++validations == 1 ? "not a configuration" : "");
    };
    EXPECT_EQ(test::runTask(controller.validateProfile(path, "")), "");
    EXPECT_EQ(core.methods(),
        (QList<CoreMethod>{CoreMethod::validateConfig, CoreMethod::convertProxies, CoreMethod::validateConfig}));
    // The file is parsed before the comparison, so its layout is not fixed by this test, only its
    // content: a "proxies" key that holds the one converted map.
    EXPECT_EQ(readYaml(readFile(path).toUtf8()),
        (Json{{"proxies", Json::array({Json{{"name", "a"}, {"type", "ss"}, {"port", 9}}})}}));
}

TEST_F(CoreControllerTest, StartNeedsTheCoreService)
{
    // The fixture builds the controller from a handler and paths only, with no service, so start()
    // raises std::logic_error, a misuse by the caller and not an error from the core.
    EXPECT_THROW(test::runTask(controller.start()), std::logic_error);
}

} // namespace
