#pragma once

// The warnings a run of the real host logs: Qt's (QML's type and binding
// errors among them) and the kit's own. The child runs with a message
// pattern that marks each of Qt's messages with its kind, so they stand
// apart from the application's log lines on the same standard error; a run
// fails on any warning the list below does not expect.

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <span>

namespace tovrin::test {

/// One warning a run may log, and why it is no fault.
struct ExpectedWarning {
    const char *contains;
    const char *reason;
};

/// What a run of the host is allowed to warn about. Empty: a plain run
/// warns about nothing.
inline constexpr std::array<ExpectedWarning, 0> expectedRunWarnings{};

/// Marks each of Qt's messages in the child's log with its kind.
inline void markQtMessages(QProcessEnvironment &environment)
{
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
        QStringLiteral("[qt %{type}] %{if-category}%{category}: %{endif}%{message}"));
}

/// The warning, critical and fatal lines of a log written under
/// `markQtMessages` that neither the expected warnings nor `alsoExpected`
/// (those of one kind of run) cover. Another thread's line may run into a
/// message's start, so a mark counts wherever it stands.
inline QStringList unexpectedWarnings(const QString &log, std::span<const ExpectedWarning> alsoExpected = {})
{
    static const QRegularExpression marked(QStringLiteral("\\[qt (?:warning|critical|fatal)\\] [^\\n]*"));
    const auto covers = [](std::span<const ExpectedWarning> expected, const QString &line) {
        return std::any_of(expected.begin(), expected.end(),
            [&line](const ExpectedWarning &warning) { return line.contains(QString::fromUtf8(warning.contains)); });
    };
    QStringList found;
    for (auto match = marked.globalMatch(log); match.hasNext();) {
        const QString line = match.next().captured(0);
        if (!covers(expectedRunWarnings, line) && !covers(alsoExpected, line)) {
            found.append(line);
        }
    }
    return found;
}

} // namespace tovrin::test
