/*
 * Runs downloads and service requests against a local TLS server to see when its self-signed
 * certificate is accepted. The fixture serves one small file, `downloads` fetches it through a
 * client that asks a stub reader whether to check certificates, and `serviceAnswers` fetches it
 * through the service's client, which is handed no reader. Both helpers turn an exception into
 * false, so the tests also look at captured log text to tell why a call failed. Trust is changed
 * process-wide and restored when each test ends.
 */
#include "common/net/http_overrides.h"
#include "common/net/request.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/tls_file_server.h"
#include "tovrin/service_http_client.h"

#include <QFile>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace tovrin {
namespace {

/// Whether the certificate check is on, as the settings would say.
class HttpClientCheckReader final : public ProxyLookupReader {
public:
    // The certificate answer is what the tests vary; the proxy answers stay fixed at "not
    // running".
    explicit HttpClientCheckReader(bool check)
        : check_(check)
    {
    }
    [[nodiscard]] bool isProxyRunning() const override { return false; }
    [[nodiscard]] QStringList inboundCredentials() const override { return {}; }
    [[nodiscard]] int mixedPort() const override { return 7890; }
    [[nodiscard]] bool checkCertificate() const override { return check_; }

private:
    bool check_;
};

/// Puts the process's default trust back after a test changed it.
class HttpClientTrustGuard {
public:
    HttpClientTrustGuard()
        : previous_(QSslConfiguration::defaultConfiguration())
    {
    }
    ~HttpClientTrustGuard() { QSslConfiguration::setDefaultConfiguration(previous_); }
    // A copy would hold the same saved configuration and restore it a second time, possibly in the
    // middle of a test.
    HttpClientTrustGuard(const HttpClientTrustGuard &) = delete;
    HttpClientTrustGuard &operator=(const HttpClientTrustGuard &) = delete;

private:
    QSslConfiguration previous_;
};

class HttpClientFixture : public ::testing::Test {
protected:
    HttpClientFixture() { server.serve("/file", {"payload", "text/plain"}); }

    /// Whether a download through a fresh client with the reader succeeds.
    bool downloads(std::shared_ptr<const ProxyLookupReader> reader)
    {
        // A new client per call means that the reader is in place before the first request and no
        // connection from an earlier check can be reused.
        Request client;
        client.setReader(std::move(reader));
        try {
            return test::runTask(client.getFileResponseForUrl(server.url("/file"))).body == "payload";
        } catch (const std::exception &) {
            // Any failure ends up here, not just a refused certificate, so a false result alone
            // does not prove that verification failed.
            return false;
        }
    }
    /// Whether the service's client gets an answer.
    bool serviceAnswers()
    {
        ServiceHttpClient client(std::chrono::seconds(5), std::chrono::seconds(5), {});
        try {
            (void)test::runTask(client.send("GET", server.url("/file")));
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }
    QString writeBundle(const QByteArray &bytes)
    {
        // The name is fixed, so a second call in one test replaces the earlier bundle.
        const QString path = folder.filePath(QStringLiteral("bundle.crt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // `file` closes when it goes out of scope here, so the bytes are written out before the
        // caller opens the path.
        return path;
    }

    test::TlsFileServer server;
    QTemporaryDir folder;
    // Constructed before the test body runs, so it saves the trust settings as they were before
    // any `trustCoreRoots` call.
    HttpClientTrustGuard trust;
};

TEST_F(HttpClientFixture, ABundleMakesItsServerTrusted)
{
    test::LogCapture log;
    PondrelHttpOverrides::trustCoreRoots(writeBundle(QByteArray::fromStdString(server.pem())));
    EXPECT_TRUE(downloads(std::make_shared<HttpClientCheckReader>(true)));
    EXPECT_TRUE(serviceAnswers());
    EXPECT_FALSE(log.contains(QStringLiteral("trustCoreRoots error")));
    EXPECT_FALSE(log.contains(QStringLiteral("untrusted certificate")));
}

TEST_F(HttpClientFixture, AMissingOrEmptyBundleChangesNothing)
{
    // Taken before either call, so one comparison at the end covers both the empty and the missing
    // bundle.
    const QList<QSslCertificate> before = QSslConfiguration::defaultConfiguration().caCertificates();
    {
        test::LogCapture log;
        // An empty file can still be read, so it adds no roots and logs no error; the missing file
        // below does log one.
        PondrelHttpOverrides::trustCoreRoots(writeBundle({}));
        EXPECT_FALSE(log.contains(QStringLiteral("trustCoreRoots error")));
    }
    {
        test::LogCapture log;
        PondrelHttpOverrides::trustCoreRoots(folder.filePath(QStringLiteral("missing.crt")));
        EXPECT_TRUE(log.contains(QStringLiteral("trustCoreRoots error cannot read")));
    }
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before);
    EXPECT_FALSE(downloads(std::make_shared<HttpClientCheckReader>(true)));
}

TEST_F(HttpClientFixture, TheApplicationsOwnBundleIsEmptyHere)
{
    test::LogCapture log;
    const QList<QSslCertificate> before = QSslConfiguration::defaultConfiguration().caCertificates();
    // A path starting with `:/` is read from the resources compiled into the program, not from
    // disk.
    PondrelHttpOverrides::trustCoreRoots(QStringLiteral(":/core/ca-certificates.crt"));
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before);
}

// A server that fails verification: refused while the check is on, accepted
// for a download once it is off (with the log line), never for the service.
TEST_F(HttpClientFixture, ASelfSignedServerIsAcceptedOnlyForADownloadWithTheCheckOff)
{
    test::LogCapture log;
    EXPECT_FALSE(downloads(std::make_shared<HttpClientCheckReader>(true)));
    EXPECT_TRUE(log.contains(QStringLiteral("untrusted certificate for 127.0.0.1:%1 issued by ")
                                 .arg(server.url("").section(u':', 2).toInt())));
    EXPECT_TRUE(log.contains(QStringLiteral(", check: true")));

    log.clear();
    EXPECT_TRUE(downloads(std::make_shared<HttpClientCheckReader>(false)));
    EXPECT_TRUE(log.contains(QStringLiteral(", check: false")));

    // The service's client takes no reader, so the shared one is switched both ways to show that
    // it has no effect. The checks are EXPECTs, so a failure still reaches the line that puts the
    // old reader back.
    const auto previous = request().reader();
    request().setReader(std::make_shared<HttpClientCheckReader>(false));
    EXPECT_FALSE(serviceAnswers()) << "the service's client always verifies";
    request().setReader(std::make_shared<HttpClientCheckReader>(true));
    EXPECT_FALSE(serviceAnswers());
    request().setReader(previous);
}

} // namespace
} // namespace tovrin
