#pragma once

// Driving the host's probe (tests/shell/entry_probe) in a child process: one
// command a line on its standard input, one JSON line back for each. A slow,
// sanitised child on a loaded machine answers late: every wait is generous,
// and a press that ends the process counts as done.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace tovrin::test {

/// Sends one command and waits (up to a minute) for its JSON answer.
inline QJsonObject probeAsk(QProcess &child, const QString &command)
{
    child.write(command.toUtf8() + '\n');
    for (int i = 0; i < 600; ++i) {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("{\"")) {
                return QJsonDocument::fromJson(line).object();
            }
        }
        if (child.state() == QProcess::NotRunning) {
            break;
        }
        child.waitForReadyRead(100);
    }
    return {{QStringLiteral("error"), QStringLiteral("no answer to ") + command}};
}

/// The texts the window shows, in item order.
inline QStringList probeTexts(QProcess &child)
{
    QStringList texts;
    for (const QJsonValue &text : probeAsk(child, QStringLiteral("texts")).value(QStringLiteral("texts")).toArray()) {
        texts.append(text.toString());
    }
    return texts;
}

/// Whether the named item shows.
inline bool probeShown(QProcess &child, const QString &name)
{
    return probeAsk(child, QStringLiteral("shown ") + name).value(QStringLiteral("shown")).toBool();
}

/// Asks `command` until the answer holds `key` (an item rises over some
/// frames, a page loads): up to `tries` times, 50 ms apart.
inline ::testing::AssertionResult probeUntil(
    QProcess &child, const QString &command, const QString &key, int tries = 300)
{
    QJsonObject answer;
    for (int i = 0; i < tries; ++i) {
        answer = probeAsk(child, command);
        // A press that ends the process may end it before the answer.
        if (answer.contains(key) || child.state() == QProcess::NotRunning) {
            return ::testing::AssertionSuccess();
        }
        child.waitForFinished(50);
    }
    return ::testing::AssertionFailure() << command.toStdString() << ": "
                                         << QJsonDocument(answer).toJson().toStdString()
                                         << child.readAllStandardError().toStdString();
}

/// Presses the named item once it shows.
inline ::testing::AssertionResult probePress(QProcess &child, const QString &name)
{
    return probeUntil(child, QStringLiteral("press ") + name, QStringLiteral("pressed"));
}

/// Clicks into the named field once it shows and types `text`.
inline ::testing::AssertionResult probeType(QProcess &child, const QString &name, const QString &text)
{
    return probeUntil(child, QStringLiteral("type ") + name + u' ' + text, QStringLiteral("typed"));
}

/// Presses and releases a key (as QKeySequence names it: "Escape") on the window.
inline ::testing::AssertionResult probeKey(QProcess &child, const QString &key)
{
    const QJsonObject answer = probeAsk(child, QStringLiteral("key ") + key);
    if (answer.contains(QStringLiteral("keyed"))) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << QJsonDocument(answer).toJson().toStdString();
}

/// The names of the item with the keys and of the items around it,
/// innermost first: empty when nothing has the keys.
inline QStringList probeFocus(QProcess &child)
{
    QStringList names;
    for (const QJsonValue &name : probeAsk(child, QStringLiteral("focus")).value(QStringLiteral("focus")).toArray()) {
        names.append(name.toString());
    }
    return names;
}

/// The named item's text ("(missing)" when it does not show).
inline QString probeText(QProcess &child, const QString &name)
{
    const QJsonObject answer = probeAsk(child, QStringLiteral("text ") + name);
    return answer.contains(QStringLiteral("text")) ? answer.value(QStringLiteral("text")).toString()
                                                   : QStringLiteral("(missing)");
}

/// Waits until the named item shows: up to `tries` × 50 ms plus the answers.
inline bool probeAwaitShown(QProcess &child, const QString &name, int tries = 1200)
{
    for (int i = 0; i < tries; ++i) {
        if (probeShown(child, name)) {
            return true;
        }
        if (child.state() == QProcess::NotRunning) {
            return false;
        }
        child.waitForFinished(50);
    }
    return false;
}

} // namespace tovrin::test
