/*
 * Exercises reading and deleting answers that a core left in a file instead of sending inline.
 * Tests write a file, name it in a response and run resolveSpilledResponse to its end, then check
 * both the decoded answer and what remains on disk. Refused paths must leave the file alone, while
 * a file accepted by its path is removed even when its content is bad. The last test covers
 * discardSpilledResponse, which deletes in the background.
 */
#include "core/spill_files.h"

#include "base/worker_pool.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

using namespace tovrin;

namespace {

class SpillFilesTest : public ::testing::Test {
protected:
    // Must stay declared before spill, whose initializer reads home.path(); members are
    // initialized in declaration order.
    QTemporaryDir home;
    QString spill = spillDirectoryOf(home.path());

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(spill)); }

    // Creates missing parent folders first. The file is closed when the QFile goes out of scope,
    // so the content is on disk by the time the caller uses the returned path.
    QString write(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }

    // The default id "5" marks the outer response: an error made by the resolver keeps it, while a
    // decoded file can bring its own id.
    CoreMethodResponse named(const QString &path, const QString &id = "5")
    {
        CoreMethodResponse response;
        response.id = id;
        response.file = path;
        return response;
    }

    CoreMethodResponse resolve(const CoreMethodResponse &response, CoreMethod method = CoreMethod::getProxies)
    {
        return test::runTask(resolveSpilledResponse(response, method, spill));
    }

    // Checks the code and returns the message for the caller to compare. An ASSERT can't be used
    // in a function that returns a value, so a missing error is recorded and answered with an
    // empty string instead of dereferencing the empty optional.
    static QString spillError(const CoreMethodResponse &response)
    {
        EXPECT_TRUE(response.error.has_value());
        if (!response.error) {
            return {};
        }
        EXPECT_EQ(response.error->code, "spill_error");
        return response.error->message;
    }
};

TEST_F(SpillFilesTest, ReadsDecodesAndDeletes)
{
    // The file's id "9" differs from the "5" of the response naming it, which shows that the
    // decoded answer replaces the outer one.
    const QString path = write(spill + "/a.json", R"({"id":"9","result":{"x":1}})");
    const CoreMethodResponse response = resolve(named(path));
    EXPECT_FALSE(response.error.has_value());
    EXPECT_EQ(response.id, QString("9"));
    EXPECT_EQ(response.result, Json::parse(R"({"x":1})"));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(SpillFilesTest, AResponseWithoutAFileComesBackUnchanged)
{
    CoreMethodResponse plain;
    plain.id = "1";
    plain.result = "r";
    EXPECT_EQ(resolve(plain), plain);
}

TEST_F(SpillFilesTest, ADotDotPathBackIntoTheDirectoryIsAccepted)
{
    const QString path = write(spill + "/b.json", R"({"result":true})");
    // Cleaned, this path is spill + "/b.json" again, so the check works on the cleaned path rather
    // than rejecting any "..".
    EXPECT_EQ(resolve(named(spill + "/../responses/b.json")).result, Json(true));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(SpillFilesTest, FilesOutsideTheDirectoryAreRefusedAndUntouched)
{
    QTemporaryDir elsewhere;
    const QString linkedHome = home.filePath("linked");
    QDir().mkpath(linkedHome);
    // A "responses" under another home that links elsewhere.
    ASSERT_TRUE(QFile::link(elsewhere.path(), linkedHome + "/responses"));
    // The first path lies below the spill directory but in a subfolder, which counts as outside
    // too: a file must sit directly in the directory. The relative path is never created, so the
    // existence checks below cover the first two.
    const std::vector<QString> outside{
        write(spill + "/sub/c.json", "{}"),
        write(elsewhere.filePath("d.json"), "{}"),
        "relative/responses/e.json",
    };
    for (const QString &path : outside) {
        const CoreMethodResponse response = resolve(named(path));
        EXPECT_EQ(spillError(response), "Core answered with a file outside its spill directory: " + path);
        EXPECT_EQ(response.id, QString("5"));
    }
    EXPECT_TRUE(QFile::exists(outside[0]));
    EXPECT_TRUE(QFile::exists(outside[1]));

    // Here the spill directory itself is a link, so this path reaches the real d.json in
    // elsewhere. It must be refused although its text looks right.
    const QString linked = linkedHome + "/responses/d.json";
    const CoreMethodResponse response
        = test::runTask(resolveSpilledResponse(named(linked), CoreMethod::getProxies, spillDirectoryOf(linkedHome)));
    EXPECT_EQ(spillError(response), "Core answered with a file outside its spill directory: " + linked);
    EXPECT_TRUE(QFile::exists(outside[1]));
}

TEST_F(SpillFilesTest, ALinkInsideTheDirectoryIsNotFollowed)
{
    QTemporaryDir elsewhere;
    const QString target = write(elsewhere.filePath("secret.json"), R"({"result":"secret"})");
    ASSERT_TRUE(QFile::link(target, spill + "/link.json"));
    const CoreMethodResponse response = resolve(named(spill + "/link.json"));
    EXPECT_FALSE(spillError(response).isEmpty());
    EXPECT_TRUE(QFile::exists(target));
    // isSymLink looks at the link itself, so this shows the link was removed while its target
    // stayed.
    EXPECT_FALSE(QFileInfo(spill + "/link.json").isSymLink());
}

TEST_F(SpillFilesTest, APathThroughALinkInsideTheDirectoryNeitherReadsNorDeletesWhatLiesBeyond)
{
    // "link/.." leads the kernel to `elsewhere`, while the cleaned path stays
    // inside "responses": the file is looked up there, by its name alone.
    QTemporaryDir elsewhere;
    QDir().mkpath(elsewhere.filePath("inner"));
    const QString outside = write(elsewhere.filePath("secret.json"), R"({"result":"secret"})");
    ASSERT_TRUE(QFile::link(elsewhere.filePath("inner"), spill + "/link"));
    const QString through = spill + "/link/../secret.json";
    // Proves the trap works: the kernel goes from link to elsewhere/inner, then up to elsewhere,
    // and finds the file. Without this, the test could pass because the path led nowhere.
    ASSERT_TRUE(QFile::exists(through));

    const CoreMethodResponse response = resolve(named(through));
    EXPECT_TRUE(spillError(response).contains("No such file")) << spillError(response).toStdString();
    // Names the path both as the file and as a string result, since discarding considers both.
    CoreMethodResponse late;
    late.file = through;
    late.result = through.toStdString();
    discardSpilledResponse(late, spill);
    // Discarding runs on the worker pool, so the content check at the end would prove nothing
    // before the pool is idle.
    workerPool().waitForDone();
    const QString plain = write(spill + "/plain.json", R"({"result":1})");
    EXPECT_EQ(resolve(named(plain)).result, Json(1));

    QFile kept(outside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), R"({"result":"secret"})");
}

TEST_F(SpillFilesTest, BadContentIsASpillErrorAndTheFileIsGone)
{
    // In turn: a byte that isn't valid UTF-8, JSON that is not an object, truncated JSON, and an
    // id that is a number instead of a string.
    for (const QByteArray &content :
        {QByteArray("{\"result\":\"\xff\"}"), QByteArray("[1]"), QByteArray("{"), QByteArray(R"({"id":3})")}) {
        const QString path = write(spill + "/bad.json", content);
        const CoreMethodResponse response = resolve(named(path));
        EXPECT_FALSE(spillError(response).isEmpty()) << content.toStdString();
        EXPECT_EQ(response.id, QString("5"));
        EXPECT_FALSE(QFile::exists(path)) << content.toStdString();
    }
}

TEST_F(SpillFilesTest, AFifoAForeignOrAnOversizedFileFailsAtOnceAndIsRemoved)
{
    // Opening a FIFO for reading normally blocks until a writer appears. None does here, so a
    // resolver that opened it that way would hang the test.
    const QString fifo = spill + "/fifo.json";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Sparse: one byte past the largest answer a frame can carry.
    const QString large = spill + "/large.json";
    write(large, "{}");
    // The size becomes 67108865 bytes against a limit of 67108864, so a file of exactly the limit
    // is not covered here. Resizing adds a hole instead of writing 64 MiB.
    ASSERT_TRUE(QFile::resize(large, 64 * 1024 * 1024 + 1));
    std::vector<std::pair<QString, QString>> cases{
        {fifo, "Spill file " + fifo + " is not a regular file of this user"},
        {large, "Spill file " + large + " is larger than 67108864 bytes"},
    };
    if (::geteuid() == 0) {
        // Only root can hand a file to another user.
        const QString foreign = write(spill + "/foreign.json", R"({"result":1})");
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        cases.emplace_back(foreign, "Spill file " + foreign + " is not a regular file of this user");
    }
    for (const auto &[path, error] : cases) {
        const CoreMethodResponse response = resolve(named(path));
        EXPECT_EQ(spillError(response), error);
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
}

TEST_F(SpillFilesTest, AFileRemovedBeforeItIsReadIsASpillError)
{
    const CoreMethodResponse response = resolve(named(spill + "/gone.json"));
    EXPECT_TRUE(spillError(response).contains("gone.json"));
}

TEST_F(SpillFilesTest, AnErrorInsideIsPassedOn)
{
    // The file decodes properly, so its own code "x" must come through rather than "spill_error".
    const QString path = write(spill + "/err.json", R"({"id":"5","error":{"code":"x","message":"y","details":1}})");
    const CoreMethodResponse response = resolve(named(path));
    ASSERT_TRUE(response.error.has_value());
    EXPECT_EQ(response.error->code, "x");
    EXPECT_EQ(response.error->details, Json(1));
}

TEST_F(SpillFilesTest, ConnectionsAreConvertedInTheBackground)
{
    // The list holds one connection and a bare 7. The entry that isn't an object is dropped, and
    // the result becomes the list itself, without the "connections" wrapper.
    const QString path = write(spill + "/conn.json", R"({"result":{"connections":[
        {"id":"c1","upload":1,"download":2,"start":"2024-01-01T00:00:00Z","metadata":{},"chains":["DIRECT"],
         "rule":"MATCH","rulePayload":""}, 7]}})");
    const CoreMethodResponse response = resolve(named(path), CoreMethod::getConnections);
    ASSERT_FALSE(response.error.has_value());
    ASSERT_TRUE(response.result.is_array());
    ASSERT_EQ(response.result.size(), 1u);
    EXPECT_EQ(response.result[0]["id"], "c1");
}

TEST_F(SpillFilesTest, DiscardDeletesOnlySpillFilesItNames)
{
    const QString a = write(spill + "/a.json", "{}");
    const QString b = write(spill + "/b.json", "{}");
    const QString outside = write(home.filePath("keep.json"), "{}");
    // a is named by the file field, b by a string result here and again under "path" in the second
    // response. keep.json is named as a file too, but lies in home rather than in the spill
    // directory.
    CoreMethodResponse response;
    response.file = a;
    response.result = b.toStdString();
    discardSpilledResponse(response, spill);
    CoreMethodResponse other;
    other.file = outside;
    other.result = Json{{"path", b.toStdString()}};
    discardSpilledResponse(other, spill);
    // Polls for up to 200 rounds of 5 ms, about a second, and stops as soon as both files are
    // gone.
    for (int i = 0; i < 200 && (QFile::exists(a) || QFile::exists(b)); ++i) {
        test::spinFor(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_TRUE(QFile::exists(outside));
}

} // namespace
