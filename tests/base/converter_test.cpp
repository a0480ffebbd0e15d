/*
 * Checks the two ways of surviving damaged stored JSON. decodeSalvaging first runs the decoder on
 * the whole document; if that throws, it probes the entries one by one, drops those that fail,
 * logs their paths with the first error and decodes what is left. decodeOrRestoreDefault gives up
 * on the damaged value as a whole and calls a fallback. Both log through commonPrint, which the
 * tests read back with a LogCapture, and both keep quiet while an enclosing salvage is probing.
 */
#include "base/converter.h"
#include "base/json_read.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tovrin;

namespace {

// A small record in the shape of the real section readers: a nested map, a
// list of strings and a scalar, every field read strictly.
struct Inner {
    // The same 7 and "c" are the fallbacks in fromJson, so an empty map decodes to a value equal
    // to Inner{}.
    std::int64_t b = 7;
    QString c = QStringLiteral("c");
    bool operator==(const Inner &) const = default;
    static Inner fromJson(const Json &json)
    {
        // A list such as [1,2] stored under "a" is refused here, before any field is looked up.
        jr::object(json);
        return Inner{jr::intOr(json, "b", 7), jr::stringOr(json, "c", QStringLiteral("c"))};
    }
};

struct Doc {
    QString name = QStringLiteral("default");
    Inner a;
    QStringList rules;
    bool operator==(const Doc &) const = default;
    static Doc fromJson(const Json &json)
    {
        Doc doc;
        doc.name = jr::stringOr(json, "name", doc.name);
        // A missing "a" keeps Inner's defaults; a present but damaged one throws out of the whole
        // decode, which is what starts the salvage.
        if (const Json *a = jr::find(json, "a")) {
            doc.a = Inner::fromJson(*a);
        }
        doc.rules = jr::stringListOr(json, "rules");
        return doc;
    }
};

// Adds the logger's prefix, so expected texts can be written without it.
QString line(const QString &text)
{
    return QStringLiteral("[APP] ") + text;
}

} // namespace

TEST(DecodeSalvaging, IntactDocumentIsDecodedOnceWithoutLog)
{
    test::LogCapture capture;
    // Counts decoder runs: an intact document must not cost any probes, so exactly one is allowed.
    int calls = 0;
    const Json json = Json::parse(R"({"name":"n","a":{"b":1},"rules":["x"]})");
    const Doc doc = decodeSalvaging<Doc>(QStringLiteral("config"), json, [&](const Json &j) {
        ++calls;
        return Doc::fromJson(j);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(doc, (Doc{QStringLiteral("n"), Inner{1, QStringLiteral("c")}, {QStringLiteral("x")}}));
    EXPECT_TRUE(capture.lines().isEmpty());
}

// paths is the comma-separated list of dropped entries as it must appear in the log line.
struct SalvageCase {
    const char *name;
    const char *json;
    Doc expected;
    const char *paths;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const SalvageCase &c, std::ostream *os)
{
    *os << c.name;
}

class DecodeSalvagingDrops : public ::testing::TestWithParam<SalvageCase> { };

TEST_P(DecodeSalvagingDrops, KeepsTheRestAndListsDroppedPaths)
{
    const SalvageCase &c = GetParam();
    test::LogCapture capture;
    const Doc doc = decodeSalvaging(QStringLiteral("config"), Json::parse(c.json), &Doc::fromJson);
    EXPECT_EQ(doc, c.expected);
    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), 1);
    // Only the start is compared, because the text of the first error follows the colon and
    // differs from case to case.
    EXPECT_TRUE(
        lines[0].startsWith(line(QStringLiteral("Discarded damaged config values %1: ").arg(QLatin1String(c.paths)))))
        << lines[0].toStdString();
}

// Paths use the positions in the stored document: in ["p","q",3,"r",false] the bad items are
// rules[2] and rules[4], even though removing the first shifts the second. A container that loses
// all its entries is reported once under its own path, so {"b":"bad"} under "a" gives "a" and not
// "a.b". With "c" still good beside it, the path is "a.b". Entries the decoder does not read, such
// as "nameserver" in the last case, are kept and not reported.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeSalvagingDrops,
    ::testing::Values(SalvageCase{"nested_scalar", R"({"name":"n","a":{"b":"bad","c":"x"}})",
                          Doc{QStringLiteral("n"), Inner{7, QStringLiteral("x")}, {}}, "a.b"},
        SalvageCase{"list_item_keeps_order_and_stored_indexes", R"({"rules":["p","q",3,"r",false]})",
            Doc{QStringLiteral("default"), {}, {QStringLiteral("p"), QStringLiteral("q"), QStringLiteral("r")}},
            "rules[2], rules[4]"},
        SalvageCase{"map_left_empty_is_listed_under_its_own_path", R"({"name":"n","a":{"b":"bad"}})",
            Doc{QStringLiteral("n"), {}, {}}, "a"},
        SalvageCase{
            "map_of_wrong_kind_dropped_whole", R"({"a":[1,2],"name":"n"})", Doc{QStringLiteral("n"), {}, {}}, "a"},
        SalvageCase{"two_bad_entries_in_document_order", R"({"name":1,"a":{"c":2,"b":3},"rules":[null,"k"]})",
            Doc{QStringLiteral("default"), Inner{3, QStringLiteral("c")}, {QStringLiteral("k")}},
            "name, a.c, rules[0]"},
        SalvageCase{"list_left_empty_inside_list", R"({"nameserver":{"x":1},"rules":["a",["b"]]})",
            Doc{QStringLiteral("default"), {}, {QStringLiteral("a")}}, "rules[1]"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DecodeSalvaging, ListsPathsLikeNameserverIndex)
{
    test::LogCapture capture;
    // The decoder may return any type, here a bare list. The {} at index 1 goes, and both
    // addresses around it stay in order.
    const auto read = [](const Json &json) { return jr::stringListOr(json, "nameserver"); };
    const QStringList servers = decodeSalvaging(
        QStringLiteral("dns config"), Json::parse(R"({"nameserver":["1.1.1.1",{},"8.8.8.8"]})"), read);
    EXPECT_EQ(servers, (QStringList{QStringLiteral("1.1.1.1"), QStringLiteral("8.8.8.8")}));
    EXPECT_TRUE(capture.contains(QStringLiteral("Discarded damaged dns config values nameserver[1]: ")));
}

TEST(DecodeSalvaging, LogsTheFirstErrorShortened)
{
    test::LogCapture capture;
    (void)decodeSalvaging(QStringLiteral("config"), Json::parse(R"({"name":true})"), &Doc::fromJson);
    // The whole line is compared here: the path, then the message of the first failure, which
    // names the field and the kinds expected and found.
    EXPECT_EQ(capture.lines(),
        QStringList{
            line(QStringLiteral("Discarded damaged config values name: \"name\": expected a text, found a boolean"))});
}

TEST(DecodeSalvaging, ProbesSeeOnlyTheEntriesKeptBeforeThem)
{
    // This decoder needs "z", which comes last: every earlier entry fails its
    // probe and is dropped.
    const auto read = [](const Json &json) {
        (void)jr::required(json, "z");
        return jr::intOr(json, "x", 0) + jr::intOr(json, "y", 0);
    };
    test::LogCapture capture;
    // The probe with x alone fails for want of "z", and so does the one with y alone; only z
    // passes. The final decode sees {"z":1} and adds two defaults of 0, so even the valid y is
    // lost.
    const auto sum = decodeSalvaging(QStringLiteral("t"), Json::parse(R"({"x":"bad","y":1,"z":1})"), read);
    EXPECT_EQ(sum, 0);
    EXPECT_TRUE(capture.contains(QStringLiteral("Discarded damaged t values x, y: ")));
}

TEST(DecodeSalvaging, EverythingDroppedAndStillRejectedThrowsAfterLogging)
{
    const auto read = [](const Json &json) { return jr::required(json, "must").get<int>(); };
    test::LogCapture capture;
    // Neither entry satisfies the decoder, so both are dropped, and the last decode of an empty
    // map throws to the caller. The log line is written before that, so the loss is recorded even
    // when nothing is returned.
    EXPECT_THROW((void)decodeSalvaging(QStringLiteral("t"), Json::parse(R"({"a":1,"b":[2]})"), read), JsonTypeError);
    EXPECT_TRUE(capture.contains(QStringLiteral("Discarded damaged t values a, b: ")));
}

TEST(DecodeSalvaging, DocumentThatIsNoMapReadsAsEmpty)
{
    test::LogCapture capture;
    const Doc doc = decodeSalvaging(QStringLiteral("config"), Json::parse("[1,2]"), [](const Json &json) {
        // Doc::fromJson has no such check of its own. A list holds no named entries to keep, so
        // the decoder is then given an empty map and returns the defaults.
        jr::object(json);
        return Doc::fromJson(json);
    });
    EXPECT_EQ(doc, Doc{});
    EXPECT_EQ(capture.lines().size(), 1);
}

TEST(DecodeSalvaging, AnyThrownObjectCountsAsAFailure)
{
    const auto read = [](const Json &json) {
        if (json.contains("boom")) {
            // A thrown int shows that catching std::exception alone would not be enough.
            throw 42;
        }
        return json.size();
    };
    test::LogCapture capture;
    // "a" and "c" survive, hence a size of 2.
    EXPECT_EQ(decodeSalvaging(QStringLiteral("t"), Json::parse(R"({"a":1,"boom":2,"c":3})"), read), 2u);
    EXPECT_TRUE(capture.contains(QStringLiteral("Discarded damaged t values boom: unknown error")));
}

TEST(DecodeSalvaging, NestedReaderIsSilentInsideAnEnclosingSalvage)
{
    const auto innerReader
        = [](const Json &json) { return decodeSalvaging(QStringLiteral("inner"), json, &Inner::fromJson); };
    const auto outerReader = [&](const Json &json) {
        const Json *a = jr::find(json, "a");
        // The inner reader salvages its own damage, so a bad "b" never makes the outer decoder
        // fail.
        const Inner inner = a ? innerReader(*a) : Inner{};
        (void)jr::stringOr(json, "name");
        return inner;
    };
    {
        test::LogCapture capture;
        const Inner inner
            = decodeSalvaging(QStringLiteral("outer"), Json::parse(R"({"a":{"b":"x"},"name":1})"), outerReader);
        // On the first outer decode the inner reader logs "b", then "name" throws. The probes that
        // follow repeat the inner salvage silently and accept "a", so the outer line lists only
        // "name".
        EXPECT_EQ(inner, Inner{});
        const QStringList lines = capture.lines();
        ASSERT_EQ(lines.size(), 2); // the inner reader's real decode, then the outer line
        EXPECT_TRUE(lines[0].startsWith(line(QStringLiteral("Discarded damaged inner values b: "))));
        EXPECT_TRUE(lines[1].startsWith(line(QStringLiteral("Discarded damaged outer values name: "))));
    }
    {
        test::LogCapture capture;
        (void)innerReader(Json::parse(R"({"b":"x"})"));
        EXPECT_EQ(capture.lines().size(), 1);
    }
    // The depth must be back at zero after probes that threw, or later salvages would stay silent.
    EXPECT_EQ(converter_detail::probeDepth(), 0);
}

TEST(DecodeOrRestoreDefault, ReturnsTheDecodedValueWithoutLog)
{
    test::LogCapture capture;
    const int value = decodeOrRestoreDefault(
        QStringLiteral("string map"), [] { return 3; }, [] { return 0; });
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST(DecodeOrRestoreDefault, LogsAndRestoresTheFallback)
{
    test::LogCapture capture;
    const QStringList value = decodeOrRestoreDefault<QStringList>(
        QStringLiteral("string list"), []() -> QStringList { return jr::toStringList(Json::parse("[1]")); },
        [] { return QStringList{QStringLiteral("fallback")}; });
    EXPECT_EQ(value, QStringList{QStringLiteral("fallback")});
    EXPECT_EQ(capture.lines(),
        QStringList{line(QStringLiteral("Discarded damaged string list and restored defaults: "
                                        "\"[0]\": expected a text, found an integer"))});
}

TEST(DecodeOrRestoreDefault, FallbackErrorReachesTheCaller)
{
    test::LogCapture capture;
    // The two exception types are unrelated, so this tells the fallback's error from the
    // decoder's. The first is logged and swallowed; the second passes through.
    EXPECT_THROW((void)decodeOrRestoreDefault(
                     QStringLiteral("t"), []() -> int { throw std::runtime_error("a"); },
                     []() -> int { throw std::logic_error("b"); }),
        std::logic_error);
    EXPECT_EQ(capture.lines().size(), 1);
}

TEST(DecodeOrRestoreDefault, IsSilentInsideAnEnclosingSalvage)
{
    const auto read = [](const Json &json) {
        const int inner = decodeOrRestoreDefault(
            QStringLiteral("inner"), [&] { return static_cast<int>(jr::intOr(json, "n", 0)); }, [] { return -1; });
        (void)jr::stringOr(json, "s");
        return inner;
    };
    test::LogCapture capture;
    // The damaged "n" is restored to -1 inside the reader, so its probe succeeds and the entry
    // stays. Had it been dropped, intOr would have found nothing and given 0.
    EXPECT_EQ(decodeSalvaging(QStringLiteral("outer"), Json::parse(R"({"n":"x","s":2})"), read), -1);
    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), 2); // the first, real decode logs; probes do not
    EXPECT_TRUE(lines[0].startsWith(line(QStringLiteral("Discarded damaged inner and restored defaults: "))));
    EXPECT_TRUE(lines[1].startsWith(line(QStringLiteral("Discarded damaged outer values s: "))));
}
