/*
 * Checks how the text of a profile reaches the disk: the bytes go to a scratch file, a validator
 * looks at that file, and only an empty message from the validator lets the result replace the
 * profile's yaml file. Downloads are answered by a local HTTP server with canned replies, so label
 * choice, usage figures and inflation are covered without the network. The validators are small
 * coroutines that accept, refuse, rewrite or throw, and each case works in a temporary home of its
 * own.
 */
#include "common/net/profile_files.h"

#include "base/message_exception.h"
#include "common/local_http_server.h"
#include "support/fixed_path.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <zlib.h>

namespace tovrin {
namespace {

using test::CannedReply;
using test::fixedPath;
using test::httpResponse;
using test::LocalHttpServer;
using test::runTask;
using test::SeenRequest;

// paths is built from home, so home has to stay declared before it. profilePath and scratch spell
// the folders out instead of asking AppPath, so a changed layout fails the tests.
struct ProfileFilesHome {
    test::TempHome home;
    AppPath paths{fixedPath(home.filePath(QStringLiteral("h"))), nullptr};

    QString profilePath(std::int64_t id) const { return home.filePath(QStringLiteral("h/profiles/%1.yaml").arg(id)); }
    // A folder that does not exist gives an empty list too, so an empty result means that no
    // scratch file was left, not that the folder is there.
    QStringList scratch() const { return QDir(home.filePath(QStringLiteral("h/tmp"))).entryList(QDir::Files); }
};

// The marker keeps a file that cannot be opened apart from an empty one in a failed comparison.
QByteArray contentOrMissing(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// An empty message means accepted. The pointer lives in the lambda and not in the coroutine, so
// both the list and the validator have to outlive the task.
ProfileValidator accepting(QStringList *seenPaths = nullptr)
{
    return [seenPaths](QString path, QString) -> QCoro::Task<QString> {
        if (seenPaths) {
            seenPaths->append(path);
        }
        co_return QString();
    };
}

ProfileValidator rejecting(QString message)
{
    return [message](QString, QString) -> QCoro::Task<QString> { co_return message; };
}

// The key is set on every profile made here, so a test can check that it is handed on to the
// validator.
Profile urlProfile(const QString &url, const QString &label = {})
{
    Profile p = Profile::normal(label, url);
    p.ageSecretKey = QStringLiteral("AGE-SECRET-KEY-1X");
    return p;
}

TEST(SaveFile, AcceptedBytesReplaceTheFileAndStampTheProfile)
{
    ProfileFilesHome f;
    const Profile profile = urlProfile(QStringLiteral("https://a/s"));
    QStringList validated;
    const Profile saved = runTask(ProfileExtension::saveFile(profile, "proxies: []\n", accepting(&validated), f.paths));
    EXPECT_EQ(contentOrMissing(f.profilePath(profile.id)), "proxies: []\n");
    ASSERT_TRUE(saved.lastUpdateDate);
    EXPECT_FALSE(saved.lastUpdateDate->isUtc());
    // With the old date put back, equality shows that the save changed nothing in the profile
    // except the stamp.
    Profile unstamped = saved;
    unstamped.lastUpdateDate = profile.lastUpdateDate;
    EXPECT_EQ(unstamped, profile);
    ASSERT_EQ(validated.size(), 1);
    // The validator is given the scratch file and not the final one, so a text it refuses never
    // stands in the profile's place.
    EXPECT_TRUE(validated[0].startsWith(f.home.filePath(QStringLiteral("h/tmp/temp"))));
    EXPECT_TRUE(f.scratch().isEmpty());
    const auto permissions = QFileInfo(f.profilePath(profile.id)).permissions();
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

// A validator may rewrite the scratch file, as this one does in place of decrypting it. The save
// must therefore store the file as it is after validation, not the bytes it was called with.
TEST(SaveFile, ValidatorRewritesAreWhatIsStored)
{
    ProfileFilesHome f;
    const Profile profile = urlProfile(QStringLiteral("https://a/s"));
    ProfileValidator decrypting = [](QString path, QString key) -> QCoro::Task<QString> {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write("decrypted with " + key.toUtf8());
        co_return QString();
    };
    runTask(ProfileExtension::saveFile(profile, "-----BEGIN AGE ENCRYPTED FILE-----", decrypting, f.paths));
    EXPECT_EQ(contentOrMissing(f.profilePath(profile.id)), "decrypted with AGE-SECRET-KEY-1X");
}

// A validator can refuse in two ways: a returned message becomes a MessageException with that
// text, and an exception it throws reaches the caller. Either way the old file stays and the
// scratch folder ends up empty.
TEST(SaveFile, RejectedBytesLeaveTheOldFileAndNoTemporaryFile)
{
    ProfileFilesHome f;
    const Profile profile = urlProfile(QStringLiteral("https://a/s"));
    const Profile saved = runTask(ProfileExtension::saveFile(profile, "old", accepting(), f.paths));
    try {
        runTask(ProfileExtension::saveFile(saved, "new", rejecting(QStringLiteral("invalid config")), f.paths));
        FAIL() << "not rejected";
    } catch (const MessageException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("invalid config"));
    }
    EXPECT_EQ(contentOrMissing(f.profilePath(profile.id)), "old");
    EXPECT_TRUE(f.scratch().isEmpty());

    ProfileValidator throwing = [](QString, QString) -> QCoro::Task<QString> {
        throw std::runtime_error("age secret key required");
        // Unreachable, but it makes the lambda a coroutine, so the exception arrives through the
        // awaited task.
        co_return QString();
    };
    EXPECT_THROW(runTask(ProfileExtension::saveFile(saved, "new", throwing, f.paths)), std::runtime_error);
    EXPECT_EQ(contentOrMissing(f.profilePath(profile.id)), "old");
    EXPECT_TRUE(f.scratch().isEmpty());
}

QByteArray gzip(const QByteArray &input)
{
    z_stream stream{};
    // 15 asks for the largest window, 32 KB, and the added 16 makes zlib write a gzip header and
    // trailer instead of its own.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so the single deflate call with Z_FINISH has room to
    // finish; the buffer is cut to total_out afterwards.
    QByteArray output(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(input.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef *>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    deflate(&stream, Z_FINISH);
    output.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return output;
}

// The label comes from the profile itself after trimming, so "  Mine " gives "Mine"; then from the
// server's file name, where filename* goes before filename; then from the host of the URL. In the
// second case %E4%B8%AD decodes to the three UTF-8 bytes that begin the expected label.
TEST(UpdateProfile, LabelPriorityUsageAndInflatedBody)
{
    struct Case {
        const char *label;
        QList<QByteArray> headers;
        const char *expectedLabel; // nullptr: the URL's host
    };
    const Case cases[] = {
        {"  Mine ", {"Content-Disposition: attachment; filename=server.yaml"}, "Mine"},
        {"", {"Content-Disposition: attachment; filename*=UTF-8''%E4%B8%AD.yaml; filename=fallback.yaml"},
            "\xE4\xB8\xAD.yaml"},
        {" ", {}, nullptr},
        {"", {"Content-Disposition: attachment; filename=\"open"}, nullptr}, // malformed: only the name is lost
        {"Kept", {"Content-Disposition: attachment; filename=\"open"}, "Kept"},
    };
    for (const Case &c : cases) {
        ProfileFilesHome f;
        QList<QByteArray> headers = c.headers;
        headers << "subscription-userinfo: upload=1; download=2; total=3; expire=4";
        // The body leaves the server gzipped, while the stored file must hold the plain text.
        LocalHttpServer server(
            [headers](const SeenRequest &) { return CannedReply{httpResponse(200, gzip("proxies: []\n"), headers)}; });
        const Profile profile = urlProfile(server.url(QStringLiteral("/sub")), QString::fromUtf8(c.label));
        Request client;
        const Profile updated = runTask(ProfileExtension::update(profile, accepting(), client, f.paths));
        EXPECT_EQ(updated.label, c.expectedLabel ? QString::fromUtf8(c.expectedLabel) : QStringLiteral("127.0.0.1"))
            << c.label;
        EXPECT_EQ(updated.subscriptionInfo, (SubscriptionInfo{1, 2, 3, 4}));
        EXPECT_EQ(contentOrMissing(f.profilePath(profile.id)), "proxies: []\n");
    }
}

// The 403 surfaces as HttpFailure before anything is stored, so not even an empty profile file
// appears.
TEST(UpdateProfile, FailedDownloadChangesNothing)
{
    ProfileFilesHome f;
    LocalHttpServer server([](const SeenRequest &) { return CannedReply{httpResponse(403, "no")}; });
    Profile profile = urlProfile(server.url(QStringLiteral("/sub")));
    Request client;
    EXPECT_THROW(runTask(ProfileExtension::update(profile, accepting(), client, f.paths)), HttpFailure);
    EXPECT_FALSE(QFileInfo::exists(f.profilePath(profile.id)));
}

// The file and custom profiles share the id and URL of the url profile and have no file either,
// yet they cause no request: the type decides first. The url profile is fetched once; the second
// call finds the file and returns nullopt, so the count stays at 1.
TEST(CheckAndUpdateAndCopy, DownloadsOnlyAMissingSubscriptionFile)
{
    ProfileFilesHome f;
    LocalHttpServer server([](const SeenRequest &) { return CannedReply{httpResponse(200, "a: 1\n")}; });
    Request client;
    const Profile url = urlProfile(server.url(QStringLiteral("/sub")));

    Profile file = url;
    file.type = ProfileType::file;
    Profile custom = url;
    custom.type = ProfileType::custom;
    EXPECT_EQ(runTask(ProfileExtension::checkAndUpdateAndCopy(file, accepting(), client, f.paths)), std::nullopt);
    EXPECT_EQ(runTask(ProfileExtension::checkAndUpdateAndCopy(custom, accepting(), client, f.paths)), std::nullopt);
    EXPECT_TRUE(server.requests().isEmpty());

    const auto updated = runTask(ProfileExtension::checkAndUpdateAndCopy(url, accepting(), client, f.paths));
    ASSERT_TRUE(updated);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(runTask(ProfileExtension::checkAndUpdateAndCopy(url, accepting(), client, f.paths)), std::nullopt);
    EXPECT_EQ(server.requests().size(), 1);
}

// getFile with false only works out the path, whereas file() also creates the empty file there.
TEST(ProfileFile, CreatedEmptyWhenAsked)
{
    ProfileFilesHome f;
    const Profile profile = Profile::normal();
    EXPECT_EQ(runTask(ProfileExtension::getFile(profile, false, f.paths)), f.profilePath(profile.id));
    EXPECT_FALSE(QFileInfo::exists(f.profilePath(profile.id)));
    runTask(ProfileExtension::file(profile, f.paths));
    EXPECT_EQ(QFileInfo(f.profilePath(profile.id)).size(), 0);
}

} // namespace
} // namespace tovrin
