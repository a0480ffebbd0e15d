#pragma once

// @brief Handing a web link to the desktop, and learning whether it took it.

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>

namespace tovrin {

/// What the desktop made of a link it was handed.
struct UrlOpenResult {
    bool opened = false;
    /// Why it did not open: the opener's own last words where it left any.
    QString reason;

    bool operator==(const UrlOpenResult &) const = default;
};

/// How long the desktop's opener has to refuse a link. One still running
/// after this is showing it: xdg-open without a desktop environment runs a
/// newly started browser in the foreground, and stays as long as it does.
inline constexpr std::chrono::milliseconds kUrlOpenerVerdictTime{5000};

/// Hands `url` to the desktop. On freedesktop systems that is `xdg-open`
/// from the search path, run directly (no shell), and its exit status says
/// whether the link opened: Qt's opener starts it detached and reports any
/// link it could hand over as opened. Elsewhere, and where no `xdg-open`
/// is installed, Qt's opener decides.
QCoro::Task<UrlOpenResult> openUrlOnDesktop(QUrl url);

} // namespace tovrin
