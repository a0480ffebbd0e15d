/*
 * Checks where the service settings come from and which master keys they accept. Values start from
 * the build's defaults, the environment replaces them one at a time, and masterKeyBytes() decodes
 * the key when asked. A rejected value leaves a log line that must not repeat the value itself.
 */
#include "tovrin/service_settings.h"

#include "support/log_capture.h"
#include "tovrin/service_defaults.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(ServiceSettingsTest, DefaultsAreTheBuildValues)
{
    const ServiceSettings settings = ServiceSettings::defaults();
    ASSERT_EQ(settings.configUrls.size(), 2);
    for (const QString &url : settings.configUrls) {
        EXPECT_TRUE(url.startsWith(u"https://")) << url.toStdString();
        EXPECT_TRUE(url.endsWith(u"/config.json")) << url.toStdString();
    }
    EXPECT_EQ(settings.clientToken, QString::fromUtf8(TOVRIN_SERVICE_DEFAULT_CLIENT_TOKEN));
    EXPECT_EQ(settings.clientToken.size(), 40);
    // Base64 turns each started group of 3 bytes into 4 characters: 32 bytes make 11 groups, so 44
    // characters.
    EXPECT_EQ(settings.masterKey.size(), 44);
    EXPECT_EQ(settings.encryptionLabel.size(), 17);
    EXPECT_EQ(settings.macLabel.size(), 17);
    EXPECT_NE(settings.encryptionLabel, settings.macLabel);
    EXPECT_EQ(settings.masterKeyBytes()->size(), 32);
}

TEST(ServiceSettingsTest, EnvironmentReplacesTheDefaults)
{
    QProcessEnvironment environment;
    // The two addresses are split at the line break and the blanks around each are trimmed.
    environment.insert("TOVRIN_SERVICE_CONFIG_URLS",
        " http://127.0.0.1:1/bucket-a/config.json \n http://127.0.0.1:1/bucket-b/config.json ");
    environment.insert("TOVRIN_SERVICE_CLIENT_TOKEN", "token-from-environment");
    environment.insert("TOVRIN_SERVICE_MASTER_KEY", QString(QByteArray(32, 'k').toBase64()));
    const ServiceSettings settings = ServiceSettings::fromEnvironment(environment);
    EXPECT_EQ(settings.configUrls,
        (QStringList{"http://127.0.0.1:1/bucket-a/config.json", "http://127.0.0.1:1/bucket-b/config.json"}));
    EXPECT_EQ(settings.clientToken, "token-from-environment");
    EXPECT_EQ(settings.masterKeyBytes(), QByteArray(32, 'k'));
    // This variable was not set, so its default stays: the replacement goes value by value.
    EXPECT_EQ(settings.macLabel, ServiceSettings::defaults().macLabel);

    test::LogCapture log;
    QProcessEnvironment one;
    // A single address is refused as a whole, and both defaults stay in place rather than one
    // being replaced. The log names the variable but not its content.
    one.insert("TOVRIN_SERVICE_CONFIG_URLS", "http://only-one/config.json");
    EXPECT_EQ(ServiceSettings::fromEnvironment(one).configUrls, ServiceSettings::defaults().configUrls);
    EXPECT_TRUE(log.contains("TOVRIN_SERVICE_CONFIG_URLS ignored"));
    EXPECT_FALSE(log.contains("only-one"));
}

TEST(ServiceSettingsTest, MasterKeysThatAreNot32BytesRefuseEnvelopes)
{
    // Keys of 31 and 33 bytes also encode to 44 characters, so text length cannot tell them from a
    // valid one; the decoded size must be checked.
    const QString secretLooking = QString(QByteArray(31, 's').toBase64());
    const QString cases[] = {
        secretLooking,
        QString(QByteArray(33, 's').toBase64()),
        QString(QByteArray(32, 's').toBase64()).replace(0, 1, u'*'),
        QString(QByteArray(32, char(0xfb)).toBase64(QByteArray::Base64UrlEncoding)),
        QString(),
    };
    for (const QString &key : cases) {
        SCOPED_TRACE(key.toStdString());
        test::LogCapture log;
        ServiceSettings settings = ServiceSettings::defaults();
        settings.masterKey = key;
        EXPECT_EQ(settings.masterKeyBytes(), std::nullopt);
        const QStringList lines = log.lines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.first().contains("master key"));
        // Each string contains the empty string, so this check would fail for the empty key.
        if (!key.isEmpty()) {
            EXPECT_FALSE(lines.first().contains(key));
        }
    }
}

} // namespace
} // namespace tovrin
