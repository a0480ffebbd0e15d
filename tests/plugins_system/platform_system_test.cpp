/*
 * Exercises PlatformSystem at two levels: first its static helpers, which turn text and paths into
 * verdicts, quoted scripts and argument lists, then its tasks, run against fake command-line
 * tools. The fixture writes one shell script per tool into a temporary directory, and make()
 * builds a PlatformSystem whose process lookup is given that directory. A test sets answers with
 * script(), runs a task and then compares what calls() reads back from the shared call log, so the
 * commands and their order are checked along with the outcome.
 */
#include "plugins/system/platform_system.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tovrin {
namespace {

// The Part's ownership test on the output of stat.
TEST(PlatformSystem, StatOutputTable)
{
    // The mode must show set-user-id, no rights for others and its full ten characters. Capital T
    // is the sticky bit without execute for others, so that row passes, while lowercase t means
    // that others may execute too, so it fails. Surrounding blanks are tolerated.
    const struct {
        const char *output;
        bool privileged;
    } cases[] = {
        {"root:admin -rwsr-x---", true},
        {"  root:admin -rwsr-x---\n", true},
        {"root:admin -rwsr-x--T", true},
        {"root:admin -rwsr-xr-x", false},
        {"root:admin -rwsr-x--t", false},
        {"root:admin -rwxr-x---", false},
        {"root:wheel -rwsr-x---", false},
        {"root:admin -rwsr-x--", false},
        {"staff:admin -rwsr-x---", false},
        {"", false},
    };
    for (const auto &row : cases) {
        EXPECT_EQ(PlatformSystem::isPrivilegedStatOutput(QString::fromLatin1(row.output)), row.privileged)
            << row.output;
    }
    EXPECT_EQ(PlatformSystem::statArguments(QStringLiteral("/a b")),
        (QStringList{QStringLiteral("-f"), QStringLiteral("%Su:%Sg %Sp"), QStringLiteral("/a b")}));
}

TEST(PlatformSystem, AdminWordTable)
{
    // Group names are matched as whole words split at blanks or tabs: administrators and sudoers
    // contain an admin word yet give no rights. macOS accepts admin alone, so sudo and wheel count
    // just for Linux.
    const struct {
        const char *groups;
        bool macAdmin;
        bool linuxAdmin;
    } cases[] = {
        {"staff everyone admin _appserveradm", true, true},
        {"admin", true, true},
        {"staff administrators", false, false},
        {"staff\tsudo", false, true},
        {"wheel users", false, true},
        {"sudoers wheels", false, false},
        {"", false, false},
    };
    for (const auto &row : cases) {
        const QString groups = QString::fromLatin1(row.groups);
        EXPECT_EQ(PlatformSystem::isAdminGroupOutput(groups, HostOs::macos), row.macAdmin) << row.groups;
        EXPECT_EQ(PlatformSystem::isAdminGroupOutput(groups, HostOs::linux), row.linuxAdmin) << row.groups;
    }
}

// A quote closes, is escaped and reopens; the AppleScript string escapes
// backslashes and double quotes, so none of them ends it.
TEST(PlatformSystem, QuotingOfOddPaths)
{
    // The script column is the shell column escaped a second time. For it's the shell needs '\''
    // in place of the quote, and AppleScript then doubles the backslash, giving '\\''. In the last
    // row the path's \" stays as it is inside single quotes and becomes \\\" in the script.
    const struct {
        const char *path;
        const char *shell;
        const char *script;
    } cases[] = {
        {"/A/TovrinCore", "chown root:admin '/A/TovrinCore' && chmod 4750 '/A/TovrinCore'",
            R"(do shell script "chown root:admin '/A/TovrinCore' && chmod 4750 '/A/TovrinCore'" with administrator privileges)"},
        {"/A/it's/Core", R"(chown root:admin '/A/it'\''s/Core' && chmod 4750 '/A/it'\''s/Core')",
            R"(do shell script "chown root:admin '/A/it'\\''s/Core' && chmod 4750 '/A/it'\\''s/Core'" with administrator privileges)"},
        {R"(/A/"q"/Core)", R"(chown root:admin '/A/"q"/Core' && chmod 4750 '/A/"q"/Core')",
            R"(do shell script "chown root:admin '/A/\"q\"/Core' && chmod 4750 '/A/\"q\"/Core'" with administrator privileges)"},
        {R"(/A/b\" & do shell script "x/Core)",
            R"(chown root:admin '/A/b\" & do shell script "x/Core' && chmod 4750 '/A/b\" & do shell script "x/Core')",
            R"(do shell script "chown root:admin '/A/b\\\" & do shell script \"x/Core' && chmod 4750 '/A/b\\\" & do shell script \"x/Core'" with administrator privileges)"},
    };
    for (const auto &row : cases) {
        const QString path = QString::fromUtf8(row.path);
        EXPECT_EQ(PlatformSystem::macOSElevationShell(path), QString::fromUtf8(row.shell)) << row.path;
        EXPECT_EQ(PlatformSystem::elevationScript(path), QString::fromUtf8(row.script)) << row.path;
    }
}

TEST(PlatformSystem, PortableUserNames)
{
    for (const char *name : {"alice", "a.b_c-d", "_svc", "Bob42"}) {
        EXPECT_TRUE(PlatformSystem::isPortableUserName(QString::fromLatin1(name))) << name;
    }
    // A leading dash could be read as an option. The trailing newline has its own entry because a
    // pattern that ends in a plain $ would accept it.
    for (const char *name : {"", "-rf", "a b", "a;b", "a/b", "ä", "a\n"}) {
        EXPECT_FALSE(PlatformSystem::isPortableUserName(QString::fromUtf8(name))) << name;
    }
}

// Recording fakes of the system tools: each writes its name and arguments
// (tab-separated, one call a line) and answers as scripted.
class SystemWithFakes : public ::testing::Test {
protected:
    SystemWithFakes()
    {
        for (const char *tool : {"stat", "id", "osascript", "chmod", "getcap", "pkexec"}) {
            const QString path = dir.filePath(QString::fromLatin1(tool));
            QFile script(path);
            EXPECT_TRUE(script.open(QIODevice::WriteOnly));
            // One body serves each tool, because it takes its own name from $0 and finds its
            // answer files by that name. Without an .out file it prints nothing and without a
            // .code file it exits with 0, so a tool that a test does not script succeeds silently.
            script.write(QStringLiteral("#!/bin/sh\n"
                                        "d='%1'\n"
                                        "n=$(basename \"$0\")\n"
                                        "printf '%s' \"$n\" >> \"$d/calls\"\n"
                                        "for a in \"$@\"; do printf '\\t%s' \"$a\" >> \"$d/calls\"; done\n"
                                        "printf '\\n' >> \"$d/calls\"\n"
                                        "[ -f \"$d/$n.out\" ] && cat \"$d/$n.out\"\n"
                                        "exit $(cat \"$d/$n.code\" 2>/dev/null || echo 0)\n")
                             .arg(dir.path())
                             .toUtf8());
            // Closing flushes the text and must come before the script is run, since Linux refuses
            // to execute a file that is still open for writing.
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // Sets what a fake prints and how it exits, until the next call for the same tool. Both files
    // are rewritten each time, so the default code of 0 also clears an earlier failure.
    void script(const QString &tool, const QString &output, int code = 0)
    {
        QFile out(dir.filePath(tool + QStringLiteral(".out")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(output.toUtf8());
        QFile exit(dir.filePath(tool + QStringLiteral(".code")));
        ASSERT_TRUE(exit.open(QIODevice::WriteOnly));
        exit.write(QByteArray::number(code));
    }

    // Gives one list per call in the order made, the tool's name first. A missing log means that
    // no tool ran. A tab or newline inside an argument would break this format, so test paths must
    // hold neither.
    [[nodiscard]] QList<QStringList> calls() const
    {
        QFile file(dir.filePath(QStringLiteral("calls")));
        QList<QStringList> out;
        if (!file.open(QIODevice::ReadOnly)) {
            return out;
        }
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                out.append(QString::fromUtf8(line).split(QLatin1Char('\t')));
            }
        }
        return out;
    }

    // The default user is a null string, which stands for an unset USER. The real user name is
    // fixed to alice, so a test can make USER agree or disagree with it.
    PlatformSystem make(HostOs os, const QString &user = {})
    {
        PlatformSystem::Options options;
        options.os = os;
        options.runner = ProcessRunner(ProcessRunner::lookupIn({dir.path()}));
        // The callback keeps a pointer to the fixture and reads core when asked, so the returned
        // object must not outlive the fixture.
        options.corePath = [this] { return core; };
        options.environment = [user](const QString &name) { return name == QStringLiteral("USER") ? user : QString(); };
        options.realUserName = [] { return QStringLiteral("alice"); };
        options.osMajorVersion = [os] { return os == HostOs::macos ? 14 : 0; };
        return PlatformSystem(std::move(options));
    }

    QTemporaryDir dir;
    // The path has blanks and both kinds of quote, so that exact comparisons of arguments also
    // cover quoting.
    QString core = QStringLiteral("/Applications/Tovrin VPN.app/it's \"x\"/TovrinCore");
    test::LogCapture log;
};

TEST_F(SystemWithFakes, AnAuthorisedCoreShowsNoPrompt)
{
    script(QStringLiteral("stat"), QStringLiteral("root:admin -rwsr-x---\n"));
    PlatformSystem system = make(HostOs::macos);
    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::none);
    // The sole call is stat: a passing ownership test ends the task before id or osascript.
    EXPECT_EQ(calls(),
        (QList<QStringList>{{QStringLiteral("stat"), QStringLiteral("-f"), QStringLiteral("%Su:%Sg %Sp"), core}}));
}

TEST_F(SystemWithFakes, AnAdminGetsOnePromptWithTheExactScript)
{
    script(QStringLiteral("stat"), QStringLiteral("alice:staff -rwxr-xr-x\n"));
    script(QStringLiteral("id"), QStringLiteral("staff everyone admin\n"));
    PlatformSystem system = make(HostOs::macos);
    // Success follows from osascript's exit code 0. The fake stat would still report alice:staff,
    // and the three calls show that it is not asked again.
    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::success);
    const QList<QStringList> made = calls();
    ASSERT_EQ(made.size(), 3);
    EXPECT_EQ(made.at(1), (QStringList{QStringLiteral("id"), QStringLiteral("-Gn")}));
    EXPECT_EQ(made.at(2),
        (QStringList{QStringLiteral("osascript"), QStringLiteral("-e"), PlatformSystem::elevationScript(core)}));
}

TEST_F(SystemWithFakes, ACancelledPromptOrANonAdminGivesError)
{
    script(QStringLiteral("stat"), QStringLiteral("alice:staff -rwxr-xr-x\n"));
    script(QStringLiteral("id"), QStringLiteral("staff admin\n"));
    script(QStringLiteral("osascript"), QStringLiteral("execution error: User canceled. (-128)\n"), 1);
    PlatformSystem system = make(HostOs::macos);
    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::error);

    // The word administrators gives no admin rights, so this time the task stops after stat and
    // id. The call log is removed so that the count of 2 leaves out the calls made above.
    script(QStringLiteral("id"), QStringLiteral("staff administrators\n"));
    QFile::remove(dir.filePath(QStringLiteral("calls")));
    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::error);
    EXPECT_EQ(calls().size(), 2) << "no prompt for a user outside the admin group";
    EXPECT_TRUE(log.contains(
        QStringLiteral("TUN needs an administrator account: only the admin group may run the elevated Core")));
}

// On Linux nothing is made set-user-id, and the core beside the executable
// never gets the capabilities: capabilities on the core itself do not count,
// and the one prompt copies it to a root-owned place and grants that copy.
TEST_F(SystemWithFakes, LinuxAsksPolkitToCopyTheCoreAndGrantOnlyTheCopy)
{
    PlatformSystem system = make(HostOs::linux);
    script(QStringLiteral("getcap"), core + QStringLiteral(" cap_net_admin,cap_net_bind_service=ep\n"));
    script(QStringLiteral("id"), QStringLiteral("alice sudo\n"));
    // pkexec exits with 126 when the user dismisses the dialog.
    script(QStringLiteral("pkexec"), QString(), 126);
    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::error);
    const QList<QStringList> made = calls();
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made.at(0), (QStringList{QStringLiteral("id"), QStringLiteral("-Gn")}));
    const QString copy = QStringLiteral("/usr/local/lib/tovrin-vpn/1000/TovrinCore");
    const QString machineWide = QStringLiteral("/usr/local/lib/tovrin-vpn/TovrinCore");
    // find serves as a guarded sequence. With -maxdepth 0 -type f it acts on the core itself, and
    // only if that is a regular file and not a link. Each -exec counts as true only when its
    // command exits with 0, so a failed step stops the later ones: folders, copy with mode 0700,
    // access list for the one user, capabilities, and last the removal of the machine-wide copy.
    // The capabilities therefore come after the access list is in place.
    const QStringList elevated{QStringLiteral("/usr/bin/find"), core, "-maxdepth", "0", "-type", "f", "-exec",
        "/usr/bin/install", "-d", "-o", "root", "-g", "root", "-m", "0755", "/usr/local/lib/tovrin-vpn", ";", "-exec",
        "/usr/bin/install", "-d", "-o", "root", "-g", "root", "-m", "0755", "/usr/local/lib/tovrin-vpn/1000", ";",
        "-exec", "/usr/bin/install", "-o", "root", "-g", "root", "-m", "0700", "{}", copy, ";", "-exec",
        "/usr/bin/setfacl", "-m", "u:1000:r-x,g::---,o::---", copy, ";", "-exec", "/usr/sbin/setcap",
        "cap_net_admin,cap_net_bind_service+ep", copy, ";", "-exec", "/usr/bin/rm", "-f", machineWide, ";"};
    EXPECT_EQ(PlatformSystem::linuxElevationArguments(
                  core, copy, machineWide, 1000, PlatformSystem::Options::ElevatedTools()),
        elevated);
    // The fixture sets no userId, so the recorded command need not carry 1000, and just its start
    // is compared.
    EXPECT_EQ(made.at(1).mid(0, 1), QStringList{QStringLiteral("pkexec")});
    EXPECT_EQ(made.at(1).mid(1, 1), QStringList{QStringLiteral("/usr/bin/find")});
}

TEST_F(SystemWithFakes, TheRightsCommandRunsOnlyForTheRealUser)
{
    const QString home = QStringLiteral("/Users/alice/Library/Application Support/TovrinVPN");
    // None of these may reach chmod: bob is well formed but is not the real user, and the last
    // three are not portable names either.
    for (const char *user : {"", "bob", "-rf", "alice;rm", "al ice"}) {
        PlatformSystem system = make(HostOs::macos, QString::fromLatin1(user));
        test::runTask(system.grantHomeDirAccess(home));
        EXPECT_TRUE(calls().isEmpty()) << user;
    }
    // Four of the five names are logged, as the empty one is passed over silently.
    EXPECT_EQ(log.lines().filter(QStringLiteral("chmod +a skipped: USER does not name this user")).size(), 4)
        << "an unset USER only does nothing";

    script(QStringLiteral("chmod"), QStringLiteral(""), 1);
    PlatformSystem system = make(HostOs::macos, QStringLiteral("alice"));
    test::runTask(system.grantHomeDirAccess(home));
    EXPECT_EQ(calls(),
        (QList<QStringList>{
            QStringList{QStringLiteral("chmod")} + PlatformSystem::aclArguments(home, QStringLiteral("alice"))}));
    EXPECT_TRUE(log.contains(QStringLiteral("chmod +a exited with 1: ")));
}

TEST_F(SystemWithFakes, LinuxOnlyMakesTheHomeOwnerOnly)
{
    const QString home = dir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    QFile::setPermissions(
        home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    PlatformSystem system = make(HostOs::linux, QStringLiteral("alice"));
    test::runTask(system.grantHomeDirAccess(home));
    // Qt keeps each class of rights in its own hex digit, so the mask is hexadecimal: it covers
    // user, group and other and leaves out the owner digit. The folder started with read and
    // execute for others, which must be gone.
    EXPECT_EQ(QFileInfo(home).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(SystemWithFakes, InitAnswersTheMajorVersion)
{
    EXPECT_EQ(test::runTask(make(HostOs::macos).init()), 14);
    EXPECT_EQ(test::runTask(make(HostOs::linux).init()), 0);
    EXPECT_EQ(test::runTask(PlatformSystem().init()), 0) << "this build runs on Linux";
}

} // namespace
} // namespace tovrin
