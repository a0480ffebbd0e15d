/*
 * Asks the desktop portal for its accent colour over D-Bus and turns the answer into a QColor. The
 * coroutine sends one call and awaits its reply, then the value is unwrapped, checked for its
 * exact type and range, and converted. A missing or unusable value ends as none, a failed call as
 * an exception.
 */
#include "manager/bootstrap/portal_accent_color.h"

#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <memory>
#include <stdexcept>

namespace tovrin {

QVariant unwrapPortalVariant(QVariant value)
{
    // The bound of three leaves a deeper nesting wrapped, which the type check in
    // `accentColorFromPortalValue` then turns into none.
    for (int depth = 0; depth < 3 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

std::optional<QColor> accentColorFromPortalValue(const QVariant &wrapped)
{
    const QVariant value = unwrapPortalVariant(wrapped);
    if (value.userType() != qMetaTypeId<QDBusArgument>()) {
        return std::nullopt;
    }
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QStringLiteral("(ddd)")) {
        return std::nullopt;
    }
    double red = -1;
    double green = -1;
    double blue = -1;
    argument.beginStructure();
    argument >> red >> green >> blue;
    argument.endStructure();
    for (const double channel : {red, green, blue}) {
        // Written as a negation so that NaN, for which both comparisons are false, is refused too.
        // (1.0, 0.5, 0.0) passes; a single -1 gives none.
        if (!(channel >= 0.0 && channel <= 1.0)) {
            return std::nullopt;
        }
    }
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
}

QCoro::Task<std::optional<QColor>> readPortalAccentColor(QDBusConnection bus, std::chrono::milliseconds timeout)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
        QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("accent-color");
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call, static_cast<int>(timeout.count())));
    if (!watcher->isFinished()) {
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    }
    const QDBusMessage reply = watcher->reply();
    // A timeout also arrives as an error message, so it takes this path.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw std::runtime_error((reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString());
    }
    if (reply.arguments().isEmpty()) {
        co_return std::nullopt;
    }
    co_return accentColorFromPortalValue(reply.arguments().constFirst());
}

} // namespace tovrin
