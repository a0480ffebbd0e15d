/*
 * Checks how a Profile is stored, read, printed and labelled, along with the helpers that search a
 * list of profiles. The reader insists on id and autoUpdateDuration, fills in defaults for other
 * absent entries and throws on wrong kinds or unknown words, but a damaged section inside
 * overrides is only dropped and logged. The update interval is a 64-bit count of microseconds,
 * which is why the ends of that range get a test of their own. Most round trips start from
 * sample().
 */
#include "models/profile.h"

#include "base/json_read.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovrin {
namespace {

// Fills each stored field except overrides, and picks values away from the reader's defaults (url,
// script, autoUpdate off), so a field lost on the way through JSON makes the comparison fail.
Profile sample()
{
    Profile p;
    p.id = 1234567890123;
    p.type = ProfileType::url;
    p.label = QStringLiteral("Home");
    p.currentGroupName = QStringLiteral("Proxy");
    p.url = QStringLiteral("https://user:pw@sub.example/s?token=t");
    p.ageSecretKey = QStringLiteral("AGE-SECRET-KEY-1QQQQ");
    p.lastUpdateDate = DateTime::local(2026, 1, 31, 8, 5, 9, 123, 456);
    p.autoUpdateDuration = std::chrono::hours(12);
    p.subscriptionInfo = SubscriptionInfo{1, 2, 3, 4};
    p.autoUpdate = false;
    p.selectedMap = {{QStringLiteral("Proxy"), QStringLiteral("JP")}, {QStringLiteral("Auto"), QStringLiteral("US")}};
    p.unfoldSet = {QStringLiteral("Proxy")};
    p.extendType = ExtendType::script;
    p.scriptId = 9;
    p.matchTarget = QStringLiteral("DIRECT");
    p.order = 2;
    return p;
}

TEST(Profile, JsonRoundTripKeepsMicroseconds)
{
    const Profile profile = sample();
    const Json json = profile.toJson();
    // 123 milliseconds and 456 microseconds join into .123456; a local time carries no zone mark.
    EXPECT_EQ(json["lastUpdateDate"], "2026-01-31T08:05:09.123456");
    // Stored in microseconds: 12 hours are 43,200 seconds, times 1,000,000.
    EXPECT_EQ(json["autoUpdateDuration"], 43'200'000'000LL);
    QStringList keys;
    for (auto it = json.begin(); it != json.end(); ++it) {
        keys << QString::fromStdString(it.key());
    }
    // An ordered comparison, so it fixes the writing order as well as the names.
    EXPECT_EQ(keys,
        (QStringList{"id", "type", "label", "currentGroupName", "url", "ageSecretKey", "lastUpdateDate",
            "autoUpdateDuration", "subscriptionInfo", "autoUpdate", "selectedMap", "unfoldSet", "extendType",
            "scriptId", "matchTarget", "order", "overrides"}));
    EXPECT_EQ(Profile::fromJson(Json::parse(json.dump())), profile);
    EXPECT_EQ(Profile::fromJson(json).hash(), profile.hash());

    Profile utc = profile;
    utc.lastUpdateDate = DateTime::utc(2026, 1, 31);
    // A UTC time ends in Z, and with no microseconds it has three fraction digits instead of six.
    // The mark must survive, or the value read back would differ from utc.
    EXPECT_EQ(utc.toJson()["lastUpdateDate"], "2026-01-31T00:00:00.000Z");
    EXPECT_EQ(Profile::fromJson(utc.toJson()), utc);
}

TEST(Profile, ReaderDefaults)
{
    // Only the two required entries are given. 5.7 is cut to 5, and 1000 means microseconds, so
    // one millisecond.
    const Profile p = Profile::fromJson(Json::parse(R"({"id": 5.7, "autoUpdateDuration": 1000})"));
    EXPECT_EQ(p.id, 5);
    EXPECT_EQ(p.type, ProfileType::file);
    EXPECT_TRUE(p.autoUpdate);
    EXPECT_EQ(p.overrides, ProfileOverrides{});
    EXPECT_EQ(p.extendType, ExtendType::standard);
    EXPECT_FALSE(p.lastUpdateDate);
    EXPECT_FALSE(p.subscriptionInfo);
    EXPECT_EQ(p.autoUpdateDuration, std::chrono::microseconds(1000));
}

TEST(Profile, ReaderRefusesWhatItCannotRead)
{
    // The first two rows each lack one required entry. The others hold both but add a wrong kind,
    // an unknown word or an unreadable date; the last is not an object at all.
    const char *cases[] = {
        R"({"autoUpdateDuration": 1})",
        R"({"id": 1})",
        R"({"id": "1", "autoUpdateDuration": 1})",
        R"({"id": 1, "autoUpdateDuration": 1, "type": "ftp"})",
        R"({"id": 1, "autoUpdateDuration": 1, "extendType": "macro"})",
        R"({"id": 1, "autoUpdateDuration": 1, "selectedMap": {"a": 1}})",
        R"({"id": 1, "autoUpdateDuration": 1, "unfoldSet": [1]})",
        R"({"id": 1, "autoUpdateDuration": 1, "lastUpdateDate": "yesterday"})",
        R"([])",
    };
    for (const char *text : cases) {
        EXPECT_THROW(Profile::fromJson(Json::parse(text)), std::exception) << text;
    }
}

TEST(Profile, DamagedOverridesEntryIsDropped)
{
    test::LogCapture log;
    Json json = Json::parse(R"({"id": 1, "autoUpdateDuration": 1})");
    // Starts from a complete default section, so dns is the only damaged entry in it.
    json["overrides"] = ProfileOverrides{}.toJson();
    json["overrides"]["dns"] = "not a map";
    const Profile p = Profile::fromJson(json);
    EXPECT_EQ(p.overrides.dns, ProfileOverrides{}.dns);
    EXPECT_FALSE(log.lines().isEmpty());
}

TEST(Profile, TextFormLeavesOutTheAgeKey)
{
    const QString text = sample().toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Profile(id: 1234567890123, type: ProfileType.url, label: Home, ")));
    // Neither the key's value nor its field name may appear in the text.
    EXPECT_FALSE(text.contains(QStringLiteral("AGE-SECRET-KEY")));
    EXPECT_FALSE(text.contains(QStringLiteral("ageSecretKey")));
    EXPECT_TRUE(text.contains(QStringLiteral("autoUpdateDuration: 12:00:00.000000")));
}

TEST(Profile, EveryUpdateIntervalHasATextForm)
{
    // 9223372036854775807 microseconds are 2562047788 hours, 0 minutes and 54.775807 seconds. The
    // negative of this value fits in 64 bits, but the lowest 64-bit value, one further down, has
    // no positive counterpart.
    constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char *json;
        std::int64_t micros;
        const char *text;
    } cases[] = {
        // The lowest 64-bit value (and anything below it) reads as the
        // earliest end of the range, which has a negation.
        {R"({"id": 1, "autoUpdateDuration": -1e19})", -latest, "autoUpdateDuration: -2562047788:00:54.775807, "},
        {R"({"id": 1, "autoUpdateDuration": -9223372036854775808})", -latest,
            "autoUpdateDuration: -2562047788:00:54.775807, "},
        {R"({"id": 1, "autoUpdateDuration": -9223372036854775807})", -latest,
            "autoUpdateDuration: -2562047788:00:54.775807, "},
        {R"({"id": 1, "autoUpdateDuration": 1e19})", latest, "autoUpdateDuration: 2562047788:00:54.775807, "},
        {R"({"id": 1, "autoUpdateDuration": -1})", -1, "autoUpdateDuration: -0:00:00.000001, "},
        {R"({"id": 1, "autoUpdateDuration": 0})", 0, "autoUpdateDuration: 0:00:00.000000, "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const Profile p = Profile::fromJson(Json::parse(c.json));
        EXPECT_EQ(p.autoUpdateDuration.count(), c.micros);
        // For -1 the hours are zero, so the sign has to be written on its own to give
        // "-0:00:00.000001".
        EXPECT_TRUE(p.toString().contains(QString::fromLatin1(c.text))) << p.toString().toStdString();
        // Values beyond the range were clamped on reading, so writing them and reading them again
        // changes nothing more.
        EXPECT_EQ(Profile::fromJson(p.toJson()), p);
    }
    // Built in code rather than read: the text form still has one.
    Profile lowest;
    lowest.autoUpdateDuration = std::chrono::microseconds(std::numeric_limits<std::int64_t>::min());
    // The text ends in .775807, the same as for the value one above it, because the true magnitude
    // does not fit in 64 bits.
    EXPECT_TRUE(lowest.toString().contains(QStringLiteral("autoUpdateDuration: -2562047788:00:54.775807")));
}

TEST(Profile, Labels)
{
    Profile p = Profile::normal(QStringLiteral("  "), QStringLiteral("https://sub.example.com/x"));
    // A label of blanks counts as empty, so the host of the url is used.
    EXPECT_EQ(ProfileExtension::defaultLabel(p), QStringLiteral("sub.example.com"));
    EXPECT_EQ(ProfileExtension::realLabel(p), QStringLiteral("sub.example.com"));
    p.url = QStringLiteral("not a url");
    // Without a host to take from the url, the id is the last resort.
    EXPECT_EQ(ProfileExtension::realLabel(p), QString::number(p.id));
    p.label = QStringLiteral(" Work ");
    // Blanks around a given label are trimmed.
    EXPECT_EQ(ProfileExtension::realLabel(p), QStringLiteral("Work"));
    EXPECT_EQ(ProfileExtension::updatingKey(p), QStringLiteral("profile_") + QString::number(p.id));
}

TEST(Profile, Normal)
{
    const Profile file = Profile::normal();
    EXPECT_EQ(file.type, ProfileType::file);
    EXPECT_EQ(file.label, QString());
    const Profile url = Profile::normal(QStringLiteral("S"), QStringLiteral("https://a/b"));
    // A url turns the new profile into type url; without one it is a file profile.
    EXPECT_EQ(url.type, ProfileType::url);
    EXPECT_EQ(url.autoUpdateDuration, std::chrono::hours(24));
    EXPECT_TRUE(url.autoUpdate);
    // Two profiles made in quick succession still need different ids, since getProfile searches by
    // id.
    EXPECT_NE(file.id, url.id);
}

TEST(ProfilesExt, GetProfile)
{
    Profile a = sample();
    Profile b = sample();
    b.id = 2;
    const QList<Profile> list{a, b};
    // The two entries differ only in id, so a match on anything else would return the first one.
    EXPECT_EQ(ProfilesExt::getProfile(list, 2), b);
    EXPECT_EQ(ProfilesExt::getProfile(list, 3), std::nullopt);
    EXPECT_EQ(ProfilesExt::getProfile(list, std::nullopt), std::nullopt);
}

TEST(ProfilesExt, OptimizeLabelAddsOrRaisesACounter)
{
    Profile home = Profile::normal(QStringLiteral("Home"));
    Profile work = Profile::normal(QStringLiteral("Work (2)"));
    const QList<Profile> list{home, work};

    EXPECT_EQ(ProfilesExt::optimizeLabel(list, home).label, QStringLiteral("Home")); // its own label is not taken
    EXPECT_EQ(
        ProfilesExt::optimizeLabel(list, Profile::normal(QStringLiteral("Home"))).label, QStringLiteral("Home(1)"));
    // A label that already ends in a counter has it raised, keeping its space, so "Work (2)"
    // becomes "Work (3)"; "Home" has none and gets "(1)" added directly.
    EXPECT_EQ(ProfilesExt::optimizeLabel(list, Profile::normal(QStringLiteral("Work (2)"))).label,
        QStringLiteral("Work (3)"));
    EXPECT_EQ(ProfilesExt::optimizeLabel(list, Profile::normal(QStringLiteral("New"))).label, QStringLiteral("New"));
}

} // namespace
} // namespace tovrin
