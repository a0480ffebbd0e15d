#pragma once

#include "common/system/process_runner.h"
#include "providers/seams/system.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

namespace tovrin {

/// The operating system whose rules `PlatformSystem` follows.
enum class HostOs { macos, linux };

/// @brief `System` on the machine: the OS version, authorising the core for
/// TUN and the home directory's access rights.
///
/// On macOS the core becomes root-owned and set-user-id through the
/// administrator prompt. On Linux nothing is ever made set-user-id: in one
/// step through polkit's prompt, the core is copied to a root-owned folder of
/// the account's own (`TunCoreCopy`), owned by root and opened by an access
/// list entry to this account's user id alone, and only that copy gets the
/// network capabilities; the copy runs as the user, so the home directory
/// only has to be the user's own. Every command goes through the one process
/// runner, with an argument list.
class PlatformSystem : public System {
public:
    struct Options {
        HostOs os = defaultOs();
        /// The OS major version `init` answers; on Linux 0.
        std::function<int()> osMajorVersion;
        ProcessRunner runner;
        /// The core executable to authorise.
        std::function<QString()> corePath;
        /// Reads an environment variable (USER).
        std::function<QString(const QString &name)> environment;
        /// The account name of the real user id; empty when there is none.
        std::function<QString()> realUserName;
        /// The real user id, the one account that may run its authorised copy.
        std::function<unsigned()> userId;
        /// The root-owned tools the elevated step runs, by absolute path.
        struct ElevatedTools {
            QString find = QStringLiteral("/usr/bin/find");
            QString install = QStringLiteral("/usr/bin/install");
            QString setfacl = QStringLiteral("/usr/bin/setfacl");
            QString setcap = QStringLiteral("/usr/sbin/setcap");
            QString rm = QStringLiteral("/usr/bin/rm");
        } tools;
    };

    /// The OS this build runs on.
    [[nodiscard]] static HostOs defaultOs();

    PlatformSystem();
    explicit PlatformSystem(Options options);

    /// The macOS major version (for example 14); 0 on Linux, where nothing
    /// depends on a version.
    [[nodiscard]] QCoro::Task<int> init();

    QCoro::Task<AuthorizeCode> authorizeCore() override;
    /// Whether the core is already authorised (macOS: root:admin, set-user-id,
    /// closed to others; Linux: its root-owned copy is current and holds
    /// cap_net_admin).
    [[nodiscard]] QCoro::Task<bool> checkIsAdmin();
    [[nodiscard]] QCoro::Task<bool> isInAdminGroup();
    /// Never fails towards its caller; failures are logged.
    [[nodiscard]] QCoro::Task<void> grantHomeDirAccess(QString directory);

    [[nodiscard]] static QStringList statArguments(const QString &path);
    [[nodiscard]] static bool isPrivilegedStatOutput(const QString &output);
    /// Whether `getcap` output for `path` lists cap_net_admin.
    [[nodiscard]] static bool hasNetAdminCapability(const QString &output, const QString &path);
    /// Whether one of the words of `id -Gn` names an administrators' group.
    [[nodiscard]] static bool isAdminGroupOutput(const QString &output, HostOs os);
    [[nodiscard]] static QString shellEscape(const QString &text);
    [[nodiscard]] static QString macOSElevationShell(const QString &corePath);
    /// The AppleScript that runs the elevation command as administrator. Its
    /// string literal escapes backslashes and double quotes, so no folder
    /// name can end the string and run script of its own.
    [[nodiscard]] static QString elevationScript(const QString &corePath);
    [[nodiscard]] static QStringList aclArguments(const QString &directory, const QString &user);
    /// The arguments of pkexec on Linux: one `find` on the core that, only
    /// when it is a regular file, makes the folder of every copy and the
    /// account's own folder (root's, 0755), installs the copy (root's, 0700),
    /// opens it to `user` alone (access list "u:<user>:r-x", nothing for its
    /// group or others), grants the capabilities on the copy and removes the
    /// machine-wide copy of earlier releases at `machineWidePath`, each step
    /// only after the one before succeeded. No shell: `find` runs each tool
    /// with its own argument list.
    [[nodiscard]] static QStringList linuxElevationArguments(const QString &corePath, const QString &copyPath,
        const QString &machineWidePath, unsigned user, const Options::ElevatedTools &tools);
    /// A user name made only of letters, digits, '.', '_' and '-', not
    /// starting with '-'.
    [[nodiscard]] static bool isPortableUserName(const QString &name);

private:
    QCoro::Task<AuthorizeCode> authorizeLinux(QString core);
    QCoro::Task<bool> copyHoldsCapabilities(QString copy);
    QCoro::Task<void> grantMacOS(QString directory);
    void ensureOwnDirectory(const QString &directory) const;

    Options options_;
};

} // namespace tovrin
