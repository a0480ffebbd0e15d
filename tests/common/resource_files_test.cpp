/*
 * Checks where scripts and rule providers keep their files below a temporary home, and how those
 * files are written, read and downloaded. Each test builds its own home and passes the resulting
 * paths to the functions under test, so no state is shared between tests.
 */
#include "common/net/resource_files.h"

#include "base/string_ext.h"
#include "common/local_http_server.h"
#include "support/fixed_path.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/time.h>

namespace tovrin {
namespace {

using test::CannedReply;
using test::fixedPath;
using test::httpResponse;
using test::LocalHttpServer;
using test::runTask;
using test::SeenRequest;

// The order of the members matters: h is computed from home and paths from h, and members are
// initialized in the order of their declaration.
struct ResourceFilesHome {
    test::TempHome home;
    QString h = home.filePath(QStringLiteral("h"));
    AppPath paths{fixedPath(h), nullptr};
};

TEST(ScriptFiles, SaveReadAndUpdate)
{
    ResourceFilesHome f;
    Script script{7, QStringLiteral("s")};
    EXPECT_EQ(runTask(ScriptExt::path(script, f.paths)), f.h + QStringLiteral("/scripts/7.js"));
    // A script that was never saved has no content, which is not the same as empty content.
    EXPECT_EQ(runTask(ScriptExt::content(script, f.paths)), std::nullopt);

    const Script saved = runTask(ScriptExt::save(script, QStringLiteral("const main = c => c;"), f.paths));
    EXPECT_NE(saved.lastUpdateTime, script.lastUpdateTime);
    EXPECT_EQ(runTask(ScriptExt::content(saved, f.paths)), QStringLiteral("const main = c => c;"));

    // This script has no address to download from, so the update is refused.
    EXPECT_THROW(runTask(ScriptExt::update(saved, request(), f.paths)), std::invalid_argument);

    LocalHttpServer server([](const SeenRequest &) { return CannedReply{httpResponse(200, "// downloaded")}; });
    Script remote = saved;
    // The copy keeps the id 7, so the download replaces the file that was saved above.
    remote.url = server.url(QStringLiteral("/s.js"));
    Request client;
    runTask(ScriptExt::update(remote, client, f.paths));
    EXPECT_EQ(runTask(ScriptExt::content(remote, f.paths)), QStringLiteral("// downloaded"));
}

TEST(ProviderFiles, PathsFollowTheCompiledRule)
{
    ResourceFilesHome f;
    ClashProvider provider{
        42, QStringLiteral("ads"), QStringLiteral("u"), RuleProviderBehavior::domain, RuleProviderFormat::yaml};
    // The file name is the MD5 of the id and the address joined by "@", here "42@u".
    const QString path = f.h + QStringLiteral("/providers/rules/") + StringExtension::toMd5(QStringLiteral("42@u"));
    EXPECT_EQ(runTask(ClashProviderExt::path(provider, f.paths)), path);
    EXPECT_EQ(runTask(ClashProviderExt::compiledPath(provider, f.paths)), path + QStringLiteral(".mrs"));
    EXPECT_EQ(runTask(ClashProviderExt::corePath(provider, f.paths)), path + QStringLiteral(".mrs"));
    // Only the behavior changes, and the core then gets the plain file instead of the compiled
    // ".mrs" one.
    provider.behavior = RuleProviderBehavior::classical;
    EXPECT_EQ(runTask(ClashProviderExt::corePath(provider, f.paths)), path);
    EXPECT_EQ(runTask(ClashProviderExt::fileInfo(provider, f.paths)), std::nullopt);
}

TEST(GetFileInfo, SizeAndPlausibleTime)
{
    ResourceFilesHome f;
    const QString path = f.home.filePath(QStringLiteral("rules.yaml"));
    EXPECT_EQ(getFileInfo(path), std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    const auto fresh = getFileInfo(path);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->size, 5);
    EXPECT_TRUE(fresh->lastModified.has_value());

    // Sets the access and modification times to zero. Such a time counts as unknown, while the
    // size of 5 is still reported.
    const struct timeval epoch[2] = {{0, 0}, {0, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), epoch), 0);
    EXPECT_EQ(getFileInfo(path), (FileInfo{5, std::nullopt}));
}

} // namespace
} // namespace tovrin
