#pragma once

#include "channel/binary_messenger.h"

#include <QString>

#include <optional>

namespace tovrin {

/// @brief Start at login through the desktop's autostart folder: the entry
/// "tovrin-vpn.desktop" that starts this host.
///
/// The entry is replaced atomically, 0644, and never written through a
/// link: a link in its place is replaced, not followed. It counts as
/// enabled only as a regular file, not hidden, whose Exec names this host.
class LaunchAtStartup {
public:
    /// `configHome` is the folder that holds "autostart".
    LaunchAtStartup(QString executablePath, QString configHome);
    /// This process's host, with $XDG_CONFIG_HOME (else ~/.config).
    [[nodiscard]] static LaunchAtStartup forThisProcess();

    [[nodiscard]] QString entryPath() const;
    [[nodiscard]] bool isEnabled() const;
    /// Writes or removes the entry; the reason when that failed.
    [[nodiscard]] std::optional<QString> setEnabled(bool enabled) const;

    /// The entry's text for a host at `executablePath`.
    [[nodiscard]] static QByteArray desktopEntry(const QString &executablePath);
    /// The Exec value that starts the host at `executablePath`: quoted and
    /// escaped as a desktop entry's command line and string value.
    [[nodiscard]] static QString execValue(const QString &executablePath);

private:
    QString executablePath_;
    QString configHome_;
};

/// The start-at-login channel's name, the same text on the application's side.
inline constexpr auto kLaunchAtStartupChannel = "launch_at_startup";

/// Serves the start-at-login channel with `launch`, which must outlive the
/// messenger's use of it.
void openStartAtLoginChannel(BinaryMessenger &messenger, const LaunchAtStartup &launch);

} // namespace tovrin
