#pragma once

#include <QString>

namespace tovrin {

/// @brief The root-owned copies of the core that alone hold the network
/// capabilities on Linux, one for each account that granted them.
///
/// Capabilities granted on the core beside the executable would go to every
/// account that can run that file. The elevated step copies the core into a
/// folder of the granting account's own under one only root can change
/// ("<directory>/<user id>/TovrinCore"), owned by root with no group or
/// other rights, opens it to that account alone with a POSIX ACL entry for
/// its user id, and grants the capabilities on that copy alone. Accounts
/// that share a group therefore never run each other's copy, and a grant
/// never touches another account's. A copy stands for the application's core
/// only while both have the same content: an updated core makes it stale,
/// the core beside the executable runs instead and TUN asks for the
/// authorisation again.
class TunCoreCopy {
public:
    /// The folder of every account's copy: "/usr/local/lib/tovrin-vpn" unless
    /// changed (tests point it at a temporary root). Main thread only.
    [[nodiscard]] static QString &directory();
    /// The copy of the account `user`: "<directory>/<user>/TovrinCore".
    [[nodiscard]] static QString path(unsigned user);
    /// The copy of this process's real user.
    [[nodiscard]] static QString path();
    /// Where earlier releases kept one copy for the whole machine, open to a
    /// whole group; a grant removes it.
    [[nodiscard]] static QString machineWidePath();

    /// Why an account other than root could change `path`: the file when it
    /// exists, and every folder above it up to "/" (not owned by root,
    /// writable by its group or by others, or a symbolic link). Empty when
    /// only root can.
    [[nodiscard]] static QString writableByOthers(const QString &path);
    /// Why an account other than `user` (and root) could run or read the
    /// file at `path`, or why `user` cannot run it; empty when its access
    /// list opens it to `user` alone, with no rights for its group, any
    /// other group or anyone else.
    [[nodiscard]] static QString notForUserAlone(const QString &path, unsigned user);
    /// Why the copy at `copy` cannot stand for the core at `source` for the
    /// account `user`; empty when it is a regular file of root's that only
    /// root can change and only `user` can run, and its content equals the
    /// source's.
    [[nodiscard]] static QString staleReason(const QString &copy, const QString &source, unsigned user);
    /// The executable to start for the core at `source`: the copy of `user`
    /// when it stands for the source, else the source itself.
    [[nodiscard]] static QString executableFor(const QString &source, unsigned user);
    /// The same for this process's real user.
    [[nodiscard]] static QString executableFor(const QString &source);

    static constexpr const char *kDefaultDirectory = "/usr/local/lib/tovrin-vpn";
};

} // namespace tovrin
