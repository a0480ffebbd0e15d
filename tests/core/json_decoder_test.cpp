#include "core/json_decoder.h"

#include <gtest/gtest.h>

#include <string>

using namespace tovrin;

namespace {

TEST(JsonDecoderTest, DecodesLikeTheLibraryParser)
{
    for (const char *text : {R"({"a":1,"b":[true,null,2.5,"x"],"c":{"d":{},"e":[]}})", "[]", "\"s\"", "12", "-3.0",
             R"([{"k":"v"},[[1]],{}])", "18446744073709551615", "{\"u\":\"\\u00e9\\ud83d\\ude00\"}"}) {
        EXPECT_EQ(decodeJsonStrict(QByteArray(text)), Json::parse(text)) << text;
    }
}

TEST(JsonDecoderTest, KeepsKeyOrderAndIntegers)
{
    const Json value = decodeJsonStrict(QByteArray(R"({"z":1,"a":2,"m":9007199254740993})"));
    std::string keys;
    for (auto it = value.begin(); it != value.end(); ++it) {
        keys += it.key();
    }
    EXPECT_EQ(keys, "zam");
    EXPECT_EQ(value["m"].get<std::int64_t>(), 9007199254740993);
    EXPECT_TRUE(decodeJsonStrict(QByteArray("2.0")).is_number_float());
}

TEST(JsonDecoderTest, ADuplicateKeyKeepsItsFirstPlaceAndLastValue)
{
    const Json small = decodeJsonStrict(QByteArray(R"({"a":1,"b":2,"a":3})"));
    EXPECT_EQ(small.dump(), R"({"a":3,"b":2})");
    std::string wide = "{";
    for (int i = 0; i < 100; ++i) {
        wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    }
    wide += R"("k5":{"x":1},"k99":"last"})";
    const Json value = decodeJsonStrict(QByteArray::fromStdString(wide));
    EXPECT_EQ(value.size(), 100u);
    EXPECT_EQ(value["k5"], Json::parse(R"({"x":1})"));
    EXPECT_EQ(value["k99"], "last");
    EXPECT_EQ(value.begin().key(), "k0");
}

TEST(JsonDecoderTest, BadInputFailsWithTheParsersError)
{
    for (const char *text : {"", "{", "[1,]", "{\"a\" 1}", "nul", "{\"a\":\"\xff\"}", "\"\xc3\x28\"", "[1] x"}) {
        EXPECT_THROW((void)decodeJsonStrict(QByteArray(text)), Json::parse_error) << text;
    }
}

TEST(JsonDecoderTest, AWideObjectDecodesWhole)
{
    std::string text = "{\"proxies\":{";
    for (int i = 0; i < 24000; ++i) {
        text += (i ? "," : "") + std::string("\"p") + std::to_string(i) + "\":{\"name\":\"p" + std::to_string(i)
            + "\",\"type\":\"Shadowsocks\",\"history\":[]}";
    }
    text += "}}";
    const Json value = decodeJsonStrict(QByteArray::fromStdString(text));
    ASSERT_EQ(value["proxies"].size(), 24000u);
    EXPECT_EQ(value["proxies"]["p23999"]["name"], "p23999");
}

} // namespace
