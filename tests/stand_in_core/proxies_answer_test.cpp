/*
 * Compares two ways of producing the same proxies answer: one builds a JSON tree and dumps it, the
 * other appends the text directly to a string. The tree is the reference, and the direct writer
 * has to match it byte for byte, including order, escaping and errors. Both helpers take the same
 * configuration and picks, so each case runs through both and the results are compared.
 */
#include "proxies_answer.h"

#include <gtest/gtest.h>

#include <string>

using namespace tovrin;
using namespace tovrin::standin;

namespace {

// Dumps without indentation or line breaks. The replace handler puts U+FFFD where a name is not
// valid UTF-8; the default handler would throw, and there would be no text to compare.
std::string treeText(const Json &config, const QHash<QString, QString> &selected)
{
    return proxiesAnswer(config, selected).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string writtenText(const Json &config, const QHash<QString, QString> &selected)
{
    std::string out;
    appendProxiesAnswerText(out, config, selected);
    return out;
}

// The rows cover what the two ways could treat differently: missing or empty fields, groups that
// contain groups, a url that is an object, and names defined twice. Comparing whole texts also
// catches a difference in the order of keys, which comparing parsed values could hide.
TEST(ProxiesAnswerTest, TheWrittenTextIsTheTreesText)
{
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so this name forces the replacement in
    // both writers.
    const std::string invalidUtf8 = std::string("bad \xff\xfe name");
    const struct {
        const char *what;
        Json config;
        QHash<QString, QString> selected;
    } cases[] = {
        {"no proxies at all", Json::object(), {}},
        {"proxies of every kind of type and udp",
            Json::parse(R"({"proxies":[{"name":"a","type":"ss","udp":true},{"name":"b","type":"vmess"},
                {"name":"c","type":"mystery","udp":false},{"name":"d","type":""},{"name":"e","type":"ss"}]})"),
            {}},
        {"groups with picks, hidden flags, test addresses and icons",
            Json::parse(R"({"proxies":[{"name":"a","type":"ss"},{"name":"b","type":"trojan"}],
                "proxy-groups":[{"name":"G1","type":"select","proxies":["a","b"],"url":"http://t/x","icon":"i.png"},
                {"name":"G2","type":"url-test","proxies":["b","G1"],"hidden":true,"url":{"odd":[1,2]}},
                {"name":"G3","type":"relay"},{"name":"G4","type":"fallback","proxies":[]}]})"),
            {{"G1", "b"}, {"GLOBAL", "G2"}}},
        {"names defined twice keep their first place and last definition",
            Json::parse(R"({"proxies":[{"name":"x","type":"ss"},{"name":"DIRECT","type":"http","udp":true},
                {"name":"x","type":"socks5","udp":true},{"name":"GLOBAL","type":"ss"}],
                "proxy-groups":[{"name":"x","type":"select","proxies":["DIRECT"]},
                {"name":"REJECT","type":"load-balance","proxies":["x"]}]})"),
            {}},
        {"names that need escaping or are not ASCII",
            Json{
                {"proxies",
                    Json::array({Json{{"name", "東京 01"}, {"type", "ss"}}, Json{{"name", "q\"uo\\te"}, {"type", "ss"}},
                        Json{{"name", "tab\there\x01"}, {"type", "ss"}}, Json{{"name", invalidUtf8}, {"type", "ss"}}})},
                {"proxy-groups",
                    Json::array({Json{{"name", "Γ group"}, {"type", "select"},
                        {"proxies", Json::array({"東京 01", "q\"uo\\te", invalidUtf8})}}})}},
            {{"Γ group", "q\"uo\\te"}}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(writtenText(c.config, c.selected), treeText(c.config, c.selected)) << c.what;
    }
}

// A large configuration shows that nothing is cut off or lost in the directly written text.
// Parsing it again proves that it is complete JSON.
TEST(ProxiesAnswerTest, AWideConfigurationIsWrittenWhole)
{
    Json proxies = Json::array();
    Json members = Json::array();
    for (int i = 0; i < 5000; ++i) {
        const std::string name = "proxy-" + std::to_string(i);
        proxies.push_back(Json{{"name", name}, {"type", i % 3 == 0 ? "vless" : "ss"}, {"udp", i % 2 == 0}});
        members.push_back(name);
    }
    const Json config{{"proxies", proxies},
        {"proxy-groups", Json::array({Json{{"name", "All"}, {"type", "select"}, {"proxies", members}}})}};
    // The pick is the last of the 5000 members, so it is only right if the far end of the list is
    // handled too.
    const std::string text = writtenText(config, {{"All", "proxy-4999"}});
    EXPECT_EQ(text, treeText(config, {{"All", "proxy-4999"}}));
    const Json answer = Json::parse(text);
    // The 5000 proxies and the group All make 5001; the other three entries are ones the answer
    // adds without the configuration naming them.
    EXPECT_EQ(answer["proxies"].size(), 5004u);
    EXPECT_EQ(answer["proxies"]["All"]["now"], "proxy-4999");
}

// The text "yes" stands where a boolean is expected. Both ways must refuse it with the same
// message, so a caller sees no difference between them.
TEST(ProxiesAnswerTest, AnUnreadableValueFailsBothWaysAlike)
{
    const Json config = Json::parse(R"({"proxies":[{"name":"a","type":"ss","udp":"yes"}]})");
    std::string treeError;
    std::string textError;
    try {
        (void)treeText(config, {});
    } catch (const Json::type_error &error) {
        treeError = error.what();
    }
    try {
        (void)writtenText(config, {});
    } catch (const Json::type_error &error) {
        textError = error.what();
    }
    // Without this check two empty strings would count as equal, and the test would pass even if
    // neither way had thrown.
    EXPECT_FALSE(treeError.empty());
    EXPECT_EQ(textError, treeError);
}

} // namespace
