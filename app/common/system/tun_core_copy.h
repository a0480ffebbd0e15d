#pragma once

#include <QString>

namespace tovrin {

/// @brief The root-owned copy of the core that alone holds the network
/// capabilities on Linux.
///
/// Capabilities granted on the core beside the executable would go to every
/// account that can run that file. The elevated step copies the core into a
/// folder only root can change, owned by root with mode 0750 and the user's
/// primary group, and grants the capabilities on that copy alone. The copy
/// stands for the application's core only while both have the same content:
/// an updated core makes it stale, the core beside the executable runs
/// instead and TUN asks for the authorisation again.
class TunCoreCopy {
public:
    /// The folder of the copy: "/usr/local/lib/tovrin-vpn" unless changed
    /// (tests point it at a temporary root). Main thread only.
    [[nodiscard]] static QString &directory();
    /// The copy's path in `directory()`.
    [[nodiscard]] static QString path();

    /// Why an account other than root could change `path`: the file when it
    /// exists, and every folder above it up to "/" (not owned by root,
    /// writable by its group or by others, or a symbolic link). Empty when
    /// only root can.
    [[nodiscard]] static QString writableByOthers(const QString &path);
    /// Why the copy at `copy` cannot stand for the core at `source` for the
    /// group `group`; empty when it is a regular file of root's with that
    /// group and mode 0750, only root can change it, and its content equals
    /// the source's.
    [[nodiscard]] static QString staleReason(const QString &copy, const QString &source, unsigned group);
    /// The executable to start for the core at `source`: the copy when it
    /// stands for the source for `group`, else the source itself.
    [[nodiscard]] static QString executableFor(const QString &source, unsigned group);
    /// The same for this process's real group.
    [[nodiscard]] static QString executableFor(const QString &source);

    static constexpr const char *kDefaultDirectory = "/usr/local/lib/tovrin-vpn";
};

} // namespace tovrin
