/*
 * Authorises the core for TUN and sets access rights on the home directory, by one route on macOS
 * and another on Linux, chosen by options_.os. authorizeCore asks checkIsAdmin, then
 * isInAdminGroup, and only then raises an elevation prompt: osascript on macOS, pkexec running
 * find on Linux. The static helpers build argument lists and interpret tool output, while the
 * coroutines run the tools through options_.runner. The coroutines use options_ after they resume,
 * so the object must outlive them.
 */
#include "plugins/system/platform_system.h"

#include "base/common_print.h"
#include "common/files/app_path.h"
#include "common/system/tun_core_copy.h"

#include <QFile>
#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QRegularExpression>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {

namespace {

const QRegularExpression &whiteSpaceRuns()
{
    static const QRegularExpression runs(QStringLiteral("\\s+"));
    return runs;
}

QString accountNameOfRealUser()
{
    // getpwuid returns storage that a later call may overwrite, so the name is copied out at once.
    // An empty name matches no USER value in grantMacOS, which then grants nothing.
    const passwd *entry = ::getpwuid(::getuid());
    return entry == nullptr ? QString() : QString::fromLocal8Bit(entry->pw_name);
}

// Fills in only the functions the caller left empty. The methods call them without a check, so
// both constructors must go through here.
PlatformSystem::Options completed(PlatformSystem::Options options)
{
    if (!options.osMajorVersion) {
        // Copied out because the lambda outlives this function's options; a reference would
        // dangle.
        const HostOs os = options.os;
        options.osMajorVersion
            = [os] { return os == HostOs::macos ? QOperatingSystemVersion::current().majorVersion() : 0; };
    }
    if (!options.corePath) {
        options.corePath = [] { return AppPath::corePath(); };
    }
    if (!options.environment) {
        options.environment = [](const QString &name) { return qEnvironmentVariable(name.toLocal8Bit().constData()); };
    }
    if (!options.realUserName) {
        options.realUserName = accountNameOfRealUser;
    }
    if (!options.userId) {
        options.userId = [] { return static_cast<unsigned>(::getuid()); };
    }
    return options;
}

} // namespace

HostOs PlatformSystem::defaultOs()
{
#if defined(Q_OS_MACOS)
    return HostOs::macos;
#else
    return HostOs::linux;
#endif
}

PlatformSystem::PlatformSystem()
    : PlatformSystem(Options())
{
}

PlatformSystem::PlatformSystem(Options options)
    : options_(completed(std::move(options)))
{
}

QCoro::Task<int> PlatformSystem::init()
{
    co_return options_.osMajorVersion();
}

QStringList PlatformSystem::statArguments(const QString &path)
{
    return {QStringLiteral("-f"), QStringLiteral("%Su:%Sg %Sp"), path};
}

bool PlatformSystem::isPrivilegedStatOutput(const QString &output)
{
    const QString trimmed = output.trimmed();
    if (!trimmed.startsWith(QStringLiteral("root:admin"))) {
        return false;
    }
    // The prefix test above guarantees some text, so the list is not empty and constLast may be
    // called.
    const QString permissions = trimmed.split(whiteSpaceRuns(), Qt::SkipEmptyParts).constLast();
    if (permissions.size() < 10) {
        return false;
    }
    // Index 0 is the file type, 1 to 3 the owner's bits, 4 to 6 the group's, 7 to 9 the others'.
    // "-rwsr-x---" has 's' at 3 (set-user-id with execute) and '-' at 9, so it passes;
    // "-rwsr-xr-x" ends in 'x' and fails. A 't' at 9 also means execute, together with the sticky
    // bit.
    const QChar othersExecute = permissions.at(9);
    return permissions.at(3) == QLatin1Char('s') && othersExecute != QLatin1Char('x')
        && othersExecute != QLatin1Char('t');
}

bool PlatformSystem::hasNetAdminCapability(const QString &output, const QString &path)
{
    QString listed = output.trimmed();
    // getcap prints the path first, and a path may hold anything.
    if (listed.startsWith(path)) {
        listed = listed.mid(path.size());
    }
    // Copes with both getcap layouts: " cap_net_admin,cap_net_bind_service=ep" and " =
    // cap_net_admin+ep" each yield cap_net_admin as a whole word, so a longer name that merely
    // contains it does not match.
    static const QRegularExpression separators(QStringLiteral("[\\s,=+]+"));
    return listed.split(separators, Qt::SkipEmptyParts).contains(QStringLiteral("cap_net_admin"));
}

bool PlatformSystem::isAdminGroupOutput(const QString &output, HostOs os)
{
    const QStringList groups = output.trimmed().split(whiteSpaceRuns(), Qt::SkipEmptyParts);
    if (os == HostOs::macos) {
        return groups.contains(QStringLiteral("admin"));
    }
    return groups.contains(QStringLiteral("sudo")) || groups.contains(QStringLiteral("wheel"))
        || groups.contains(QStringLiteral("admin"));
}

QString PlatformSystem::shellEscape(const QString &text)
{
    QString escaped = text;
    // Within single quotes the shell takes everything literally except the quote itself. Each one
    // closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    escaped.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString PlatformSystem::macOSElevationShell(const QString &corePath)
{
    const QString quoted = shellEscape(corePath);
    // chown comes first because changing the owner can clear the set-user-id bit, and && keeps
    // chmod from running when chown failed. Mode 4750 gives the group read and execute and others
    // nothing, the state isPrivilegedStatOutput accepts.
    return QStringLiteral("chown root:admin ") + quoted + QStringLiteral(" && chmod 4750 ") + quoted;
}

QString PlatformSystem::elevationScript(const QString &corePath)
{
    QString command = macOSElevationShell(corePath);
    // Backslashes are doubled before quotes are escaped; the other way round would double the
    // backslashes just added. The '\'' from shellEscape becomes '\\'' here, and AppleScript turns
    // it back before the shell reads it.
    command.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    command.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QStringLiteral("do shell script \"") + command + QStringLiteral("\" with administrator privileges");
}

QStringList PlatformSystem::aclArguments(const QString &directory, const QString &user)
{
    // -R applies the entry to what already exists below the directory; the two inherit rights pass
    // it on to files and folders made later.
    return {QStringLiteral("-R"), QStringLiteral("+a"),
        QStringLiteral("user:") + user
            + QStringLiteral(" allow list,search,add_file,add_subdirectory,delete,delete_child,file_inherit,"
                             "directory_inherit"),
        directory};
}

QStringList PlatformSystem::linuxElevationArguments(const QString &corePath, const QString &copyPath,
    const QString &machineWidePath, unsigned user, const Options::ElevatedTools &tools)
{
    const QString end = QStringLiteral(";");
    const QString exec = QStringLiteral("-exec");
    // For a copy at /a/b/core these are /a/b and /a; the outer one has to be made first.
    const QString folder = QFileInfo(copyPath).absolutePath();
    const QString root = QFileInfo(folder).absolutePath();
    const QStringList makeFolder{tools.install, QStringLiteral("-d"), QStringLiteral("-o"), QStringLiteral("root"),
        QStringLiteral("-g"), QStringLiteral("root"), QStringLiteral("-m"), QStringLiteral("0755")};
    // find runs each -exec only after the one before succeeded, and none for
    // a core that is a link or anything but a regular file; "{}" is the core
    // as find examined it. The copy is root's alone until its access list
    // names the account, and gets the capabilities last.
    QStringList arguments{tools.find, corePath, QStringLiteral("-maxdepth"), QStringLiteral("0"),
        QStringLiteral("-type"), QStringLiteral("f")};
    const auto step = [&](const QStringList &command) { arguments << exec << command << end; };
    step(makeFolder + QStringList{root});
    step(makeFolder + QStringList{folder});
    step({tools.install, QStringLiteral("-o"), QStringLiteral("root"), QStringLiteral("-g"), QStringLiteral("root"),
        QStringLiteral("-m"), QStringLiteral("0700"), QStringLiteral("{}"), copyPath});
    // For user id 1000 the list reads "u:1000:r-x,g::---,o::---": the account may read and run the
    // copy but not write to it.
    step({tools.setfacl, QStringLiteral("-m"), QStringLiteral("u:%1:r-x,g::---,o::---").arg(user), copyPath});
    step({tools.setcap, QStringLiteral("cap_net_admin,cap_net_bind_service+ep"), copyPath});
    // Comes last so that a failure in an earlier step leaves the machine-wide copy in place; with
    // -f a missing file is no error.
    step({tools.rm, QStringLiteral("-f"), machineWidePath});
    return arguments;
}

bool PlatformSystem::isPortableUserName(const QString &name)
{
    // Anchored as a whole: "$" alone would let a trailing newline through.
    static const QRegularExpression portable(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._][A-Za-z0-9._-]*")));
    // An empty name fails, and so do blanks and colons, which would alter the access list entry
    // that grantMacOS builds from the name.
    return portable.match(name).hasMatch();
}

QCoro::Task<AuthorizeCode> PlatformSystem::authorizeCore()
{
    if (co_await checkIsAdmin()) {
        co_return AuthorizeCode::none;
    }
    // Tested before any prompt: on macOS, mode 4750 would still shut an account outside the admin
    // group out of the core.
    if (!co_await isInAdminGroup()) {
        commonPrint.log(
            QStringLiteral("TUN needs an administrator account: only the admin group may run the elevated Core"));
        co_return AuthorizeCode::error;
    }
    const QString core = options_.corePath();
    if (options_.os == HostOs::linux) {
        co_return co_await authorizeLinux(core);
    }
    // The system's own prompt makes the core root's and set-user-id, run by
    // the admin group only.
    const QString program = QStringLiteral("osascript");
    const QStringList arguments{QStringLiteral("-e"), elevationScript(core)};
    try {
        // The prompt waits for the user for as long as it takes.
        const ProcessOutput prompt = co_await options_.runner.run(program, arguments, std::chrono::hours(24));
        co_return prompt.exitCode == 0 ? AuthorizeCode::success : AuthorizeCode::error;
    } catch (const ProcessStartError &error) {
        commonPrint.log(QStringLiteral("TUN authorisation failed: ") + errorText(error));
        co_return AuthorizeCode::error;
    }
}

QCoro::Task<AuthorizeCode> PlatformSystem::authorizeLinux(QString core)
{
    const unsigned user = options_.userId();
    const QString copy = TunCoreCopy::path(user);
    // Capabilities on a file another account can replace, or in a folder it
    // can change, would be theirs: refused before any prompt.
    QString refusal = TunCoreCopy::writableByOthers(copy);
    // Each check runs only while refusal is empty, so the log names the first reason found.
    // Without setfacl, find would stop after the install step and leave a copy only root can open.
    if (refusal.isEmpty() && !QFileInfo(options_.tools.setfacl).isExecutable()) {
        refusal = options_.tools.setfacl + QStringLiteral(" is missing (Debian's package acl): the copy could not be")
            + QStringLiteral(" opened to this account alone");
    }
    // A relative path would depend on the elevated process's working directory, and one starting
    // with '-' could be taken by find as an option.
    if (refusal.isEmpty() && !QFileInfo(core).isAbsolute()) {
        refusal = core + QStringLiteral(" is not an absolute path");
    }
    // find replaces {} within -exec arguments by the core's path, so the steps would work on a
    // different file than the one checked here.
    if (refusal.isEmpty() && copy.contains(QStringLiteral("{}"))) {
        refusal = copy + QStringLiteral(" holds {}");
    }
    if (!refusal.isEmpty()) {
        commonPrint.log(QStringLiteral("TUN authorisation refused, nothing was granted: ") + refusal);
        co_return AuthorizeCode::error;
    }
    const QString program = QStringLiteral("pkexec");
    const QStringList arguments
        = linuxElevationArguments(core, copy, TunCoreCopy::machineWidePath(), user, options_.tools);
    try {
        // The prompt waits for the user for as long as it takes.
        const ProcessOutput prompt = co_await options_.runner.run(program, arguments, std::chrono::hours(24));
        // Catches a prompt that was dismissed or denied; a step that failed inside find is left to
        // the checks on disk below.
        if (prompt.exitCode != 0) {
            co_return AuthorizeCode::error;
        }
    } catch (const ProcessStartError &error) {
        commonPrint.log(QStringLiteral("TUN authorisation failed: ") + errorText(error));
        co_return AuthorizeCode::error;
    }
    // find answers 0 whatever its steps did: what counts is what is on disk.
    const QString stale = TunCoreCopy::staleReason(copy, core, user);
    if (!stale.isEmpty()) {
        commonPrint.log(QStringLiteral("TUN authorisation did not take: ") + stale);
        co_return AuthorizeCode::error;
    }
    // Together with staleReason above, these are the same tests checkIsAdmin makes, so a success
    // here is one it will confirm while the files stay unchanged.
    if (!co_await copyHoldsCapabilities(copy)) {
        commonPrint.log(
            QStringLiteral("TUN authorisation did not take: ") + copy + QStringLiteral(" has no cap_net_admin"));
        co_return AuthorizeCode::error;
    }
    co_return AuthorizeCode::success;
}

QCoro::Task<bool> PlatformSystem::copyHoldsCapabilities(QString copy)
{
    const QString program = QStringLiteral("getcap");
    const QStringList arguments{copy};
    const ProcessOutput output = co_await options_.runner.run(program, arguments);
    // The exit code is not consulted: a file without capabilities gives no matching word, and so
    // false.
    co_return hasNetAdminCapability(output.standardOutput, copy);
}

QCoro::Task<bool> PlatformSystem::checkIsAdmin()
{
    // Built before the awaits: g++ 12 cannot take string literals' arrays
    // inside a co_await expression.
    const QString core = options_.corePath();
    if (options_.os == HostOs::linux) {
        // Only the root-owned copy may hold the capabilities, and only while
        // it has the core's content: an updated core asks again.
        const unsigned user = options_.userId();
        const QString copy = TunCoreCopy::path(user);
        const QString stale = TunCoreCopy::staleReason(copy, core, user);
        if (!stale.isEmpty()) {
            commonPrint.log(QStringLiteral("TUN core copy is not current: ") + stale);
            co_return false;
        }
        co_return co_await copyHoldsCapabilities(copy);
    }
    const QString program = QStringLiteral("stat");
    const QStringList arguments = statArguments(core);
    const ProcessOutput output = co_await options_.runner.run(program, arguments);
    co_return isPrivilegedStatOutput(output.standardOutput);
}

QCoro::Task<bool> PlatformSystem::isInAdminGroup()
{
    try {
        const QString program = QStringLiteral("id");
        const QStringList arguments{QStringLiteral("-Gn")};
        const ProcessOutput groups = co_await options_.runner.run(program, arguments);
        // A failing id counts as not being in the group, so authorizeCore stops before it prompts.
        co_return groups.exitCode == 0 && isAdminGroupOutput(groups.standardOutput, options_.os);
    } catch (const ProcessStartError &) {
        co_return false;
    }
}

QCoro::Task<void> PlatformSystem::grantHomeDirAccess(QString directory)
{
    if (options_.os == HostOs::macos) {
        co_await grantMacOS(directory);
        co_return;
    }
    ensureOwnDirectory(directory);
}

QCoro::Task<void> PlatformSystem::grantMacOS(QString directory)
{
    const QString user = options_.environment(QStringLiteral("USER"));
    if (user.isEmpty()) {
        co_return;
    }
    // USER can be set to anything, so it is used only when it equals the account name of the real
    // user id. An unset USER ends quietly above, a differing one is logged.
    if (!isPortableUserName(user) || user != options_.realUserName()) {
        commonPrint.log(QStringLiteral("chmod +a skipped: USER does not name this user"));
        co_return;
    }
    try {
        const QString program = QStringLiteral("chmod");
        const QStringList arguments = aclArguments(directory, user);
        const ProcessOutput chmod = co_await options_.runner.run(program, arguments);
        if (chmod.exitCode != 0) {
            commonPrint.log(
                QStringLiteral("chmod +a exited with %1: %2").arg(chmod.exitCode).arg(chmod.standardError.trimmed()));
        }
    } catch (const ProcessStartError &error) {
        commonPrint.log(QStringLiteral("chmod +a failed: ") + compactError(error));
    }
}

void PlatformSystem::ensureOwnDirectory(const QString &directory) const
{
    struct stat info { };
    const QByteArray path = QFile::encodeName(directory);
    // lstat: a link in place of the directory is not the user's directory.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        commonPrint.log(QStringLiteral("home directory access: not a directory: ") + directory);
        return;
    }
    if (info.st_uid != ::getuid()) {
        commonPrint.log(
            QStringLiteral("home directory access: owned by user id %1, not %2: ").arg(info.st_uid).arg(::getuid())
            + directory);
        return;
    }
    // The mask 07777 takes in the set-user-id, set-group-id and sticky bits too, so both 0755 and
    // 02700 are changed, while a directory already at 0700 is left untouched.
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0) {
        commonPrint.log(QStringLiteral("home directory access: could not make it owner-only: ") + directory);
    }
}

} // namespace tovrin
