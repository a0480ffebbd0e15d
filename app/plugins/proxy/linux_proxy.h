#pragma once

#include "plugins/proxy/proxy_command.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovrin {

/// @brief The system proxy on a Linux desktop: GNOME's proxy settings
/// through gsettings, else KDE's through kwriteconfig6 or kwriteconfig5.
///
/// A GNOME start counts only when the settings read back as written: a
/// backend that keeps nothing (no session bus, the memory backend) answers
/// every write with success. A stop clears only a proxy this application
/// set (a manual proxy on 127.0.0.1); one the user set up is left alone.
class LinuxProxy {
public:
    explicit LinuxProxy(const ProxyCommandRunner &runner);

    [[nodiscard]] QCoro::Task<bool> start(int port, QStringList bypassDomain);
    [[nodiscard]] QCoro::Task<bool> stop();

    /// Why the last start or stop answered false; none after a success.
    [[nodiscard]] const std::optional<SystemProxyFailure> &lastFailure() const { return failure_; }

    /// Whether `which` finds the program.
    [[nodiscard]] QCoro::Task<bool> hasExecutable(QString name) const;

private:
    enum class Desktop { none, gnome, kde5, kde6 };

    [[nodiscard]] QCoro::Task<Desktop> detect();
    /// The tool's trimmed answer, or none when it failed or could not run.
    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString executable, QStringList arguments) const;

    /// Why a start or stop on this desktop answered false.
    [[nodiscard]] SystemProxyFailure failureAfter(Desktop desktop) const;

    [[nodiscard]] QCoro::Task<bool> startGnome(int port, QStringList bypassDomain) const;
    [[nodiscard]] QCoro::Task<bool> stopGnome() const;
    [[nodiscard]] QCoro::Task<bool> startKde(Desktop kde, int port, QStringList bypassDomain) const;
    [[nodiscard]] QCoro::Task<bool> stopKde(Desktop kde) const;

    const ProxyCommandRunner &runner_;
    bool reportedNoDesktop_ = false;
    std::optional<SystemProxyFailure> failure_;
};

} // namespace tovrin
