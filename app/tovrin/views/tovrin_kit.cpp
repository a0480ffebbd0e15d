/*
 * Turns the service's raw values into display text and reports the outcome of actions as
 * notifications. Each notification passes through one gate that drops it when its view is gone or,
 * for an item, out of its window. The guarded runs build on this: they await an action, catch what
 * it throws, show the matching message and answer with a bool, so a caller only has to look at the
 * result.
 */
#include "tovrin/views/tovrin_kit.h"

#include "base/common_print.h"
#include "common/dialogs/dialog.h"
#include "models/traffic.h"
#include "ui/surface/surface_scope.h"
#include "ui/theme/theme_controller.h"

#include <QDateTime>
#include <QQuickItem>
#include <QRegularExpression>
#include <QtQml/qqml.h>

namespace tovrin {

// The namespace function turns the exception into text and the member overload strips the prefix.
// Without the qualifier, the name would find this member itself and recurse without end.
QString TovrinKit::errorText(const std::exception_ptr &error)
{
    return errorText(tovrin::errorText(error));
}

QString TovrinKit::errorText(const QString &text)
{
    QString out = text;
    const qsizetype at = out.indexOf(QStringLiteral("Exception: "));
    if (at >= 0) {
        // 11 is the length of "Exception: ". Only one occurrence goes: "Exception: Exception: x"
        // becomes "Exception: x".
        out.remove(at, 11);
    }
    return out;
}

void TovrinKit::showError(QObject *view, const std::exception_ptr &error)
{
    notify(view, errorText(error), MessageLevel::error);
}

void TovrinKit::showError(QObject *view, const QString &text)
{
    notify(view, errorText(text), MessageLevel::error);
}

void TovrinKit::showSuccess(QObject *view, const QString &text)
{
    notify(view, text, MessageLevel::success);
}

void TovrinKit::notify(QObject *view, const QString &text, MessageLevel level)
{
    if (mounted(view)) {
        dialogs.showNotifier(text, level);
    }
}

QColor TovrinKit::tovrinWellColor(QQuickItem *view)
{
    auto *scope = qobject_cast<SurfaceScopeAttached *>(qmlAttachedPropertiesObject<SurfaceScope>(view, true));
    // Without a scope the view is taken to lie on the page level, so the result is the page
    // surface raised by one tier.
    if (scope == nullptr) {
        return SurfaceLevelExt::colorOf(
            SurfaceLevelExt::raised(SurfaceLevel::page), ThemeController::instance().schemeFor(false));
    }
    return scope->raisedColor();
}

bool TovrinKit::mounted(const QPointer<QObject> &view)
{
    if (view == nullptr) {
        return false;
    }
    // An object that is not an item only has to be alive; an item taken out of its window counts
    // as no longer shown.
    const auto *item = qobject_cast<const QQuickItem *>(view.data());
    return item == nullptr || item->window() != nullptr;
}

QString TovrinKit::plainText(const std::optional<QString> &html)
{
    if (!html || html->isEmpty()) {
        return {};
    }
    static const QRegularExpression breaks(
        QStringLiteral(R"(<\s*(br|/p|/div|/li|/h\d)\s*/?>)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    static const QRegularExpression manyBreaks(QStringLiteral("\n{3,}"));
    QString text = *html;
    // Break tags must be replaced before the general removal, which would swallow them too.
    // "<p>A</p><p>B &lt;b&gt;</p>" becomes "A", a line break and "B <b>": the escaped tag survives
    // because entities are decoded only after the tags are gone.
    text.replace(breaks, QStringLiteral("\n"));
    text.remove(tags);
    // The ampersand is decoded last, so "&amp;lt;" ends as the text "&lt;" and is not decoded a
    // second time into "<".
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(manyBreaks, QStringLiteral("\n\n"));
    return text.trimmed();
}

QString TovrinKit::formatDate(std::optional<std::int64_t> epochSeconds)
{
    if (!epochSeconds || *epochSeconds <= 0) {
        return QStringLiteral("-");
    }
    // The local time zone decides the day, so one timestamp can give different dates on two
    // devices.
    const QDate date = QDateTime::fromSecsSinceEpoch(*epochSeconds, Qt::LocalTime).date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString TovrinKit::formatDateTime(std::int64_t epochSeconds)
{
    // Checked here as well, since formatDate alone would give "-" and a time of day would still
    // follow it.
    if (epochSeconds < 1) {
        return QStringLiteral("-");
    }
    const QTime time = QDateTime::fromSecsSinceEpoch(epochSeconds, Qt::LocalTime).time();
    return QStringLiteral("%1 %2:%3")
        .arg(formatDate(epochSeconds))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString TovrinKit::formatMoney(std::int64_t cents)
{
    // Negating as unsigned keeps the smallest 64-bit value from overflowing. The sign is printed
    // separately, because the whole part of a small negative amount is 0 and would lose it: -1250
    // gives magnitude 1250 and "¥-12.50".
    const std::uint64_t magnitude
        = cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    return QStringLiteral("¥%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString TovrinKit::formatTraffic(std::int64_t bytes)
{
    return NumExt::traffic(bytes).show();
}

// The parameters are taken by value so that they live in the coroutine's frame: a lambda's
// captures stay valid across the await, and a view destroyed meanwhile turns null, which silences
// the notification.
QCoro::Task<bool> TovrinKit::runGuarded(QPointer<QObject> view, Action action, QString successText)
{
    std::exception_ptr failure;
    try {
        // Called inside the try, so a throw while the task is being made is handled like one while
        // it is awaited.
        auto run = action();
        co_await run;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        showError(view, failure);
        co_return false;
    }
    showSuccess(view, successText);
    co_return true;
}

QCoro::Task<bool> TovrinKit::runGuarded(QPointer<QObject> view, Answer action, QString successText, QString refusalText)
{
    std::exception_ptr failure;
    bool answer = false;
    try {
        auto run = action();
        answer = co_await run;
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before the answer, which is still false after a throw; otherwise the refusal text
    // would replace the real error.
    if (failure) {
        showError(view, failure);
        co_return false;
    }
    if (!answer) {
        showError(view, refusalText);
        co_return false;
    }
    showSuccess(view, successText);
    co_return true;
}

} // namespace tovrin
