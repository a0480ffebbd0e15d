#pragma once

#include <QSet>
#include <QString>

#include <cstdint>

namespace tovrin::standin {

/// Test switches from TOVRIN_STAND_IN, a comma list (the launcher passes the
/// socket path only, so behaviour is chosen through the environment).
struct Switches {
    bool neverConnect = false;
    bool ignoreSigterm = false;
    int delayMs = 0;
    std::int64_t spillOver = 1 << 20;
    QSet<QString> drop;
    QSet<QString> crashOn;
    int crashAfterMs = -1;
    QString logRequests;
    /// A JSON file mapping addresses to canned answers for outboundIp, so
    /// tests never leave the machine: a text is a 200 body, {"status", "body"}
    /// any other answer; an address it does not list fails.
    QString ipBodies;
    /// A session about a hundred times as busy as a person's: log lines,
    /// connections opening and closing, traffic, delay results and route
    /// moves, every 100 ms.
    bool busy = false;
    /// A folder where the core keeps `sent-<pid>.json`, the events it has
    /// sent so far by type (rewritten as it goes), so a long run can hold
    /// them against what the application received.
    QString sentCounts;

    /// Unknown words are reported in `error`.
    static Switches parse(const QString &text, QString &error);
};

} // namespace tovrin::standin
