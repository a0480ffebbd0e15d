/*
 * Keeps the desktop's text scale and motion settings as optional values and tells listeners when
 * their effect changes. The constructor connects the portal's change signal and then sends one
 * read per key; replies and signals both go through `unwrapPortalVariant` into `apply`, which
 * stores the value and emits. The two `follow` functions hand the present state and later changes
 * to the theme and, unless the environment decides it, to the kit's motion.
 */
#include "manager/desktop_settings.h"

#include "manager/bootstrap/portal_accent_color.h"
#include "manager/theme_manager.h"
#include "ui/env/motion.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include <cmath>

namespace tovrin {

namespace {

constexpr auto kPortalService = "org.freedesktop.portal.Desktop";
constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";
constexpr auto kSettingsInterface = "org.freedesktop.portal.Settings";
// Never waited on: the answer comes on the event loop whenever it comes.
constexpr int kReadTimeoutMs = 5000;

// KDE's portal passes its configuration's values as text.
std::optional<double> numberOf(const QVariant &value)
{
    bool ok = false;
    double number = 0;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
        number = value.toDouble(&ok);
        break;
    default:
        break;
    }
    // `ok` stays false for types not listed. The text "0.5" gives 0.5 and "fast" gives none; "inf"
    // converts without an error, so finiteness is tested as well.
    return ok && std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

} // namespace

DesktopSettings::DesktopSettings(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , bus_(std::move(bus))
{
    if (!bus_.isConnected()) {
        return;
    }
    // QtDBus finds the slot's argument types by name, and QDBusVariant's
    // name is known only once its type is registered: before that connect()
    // fails without a word, and the changes never arrive.
    qRegisterMetaType<QDBusVariant>();
    const bool following = bus_.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
        QString::fromLatin1(kSettingsInterface), QStringLiteral("SettingChanged"), this,
        SLOT(settingChanged(QString, QString, QDBusVariant)));
    if (!following) {
        qWarning("DesktopSettings: the desktop's setting changes cannot be followed");
    }
    // Sent after the signal is connected, so a change made while the reads are under way can still
    // be heard.
    read(QString::fromLatin1(gnomeInterface), QStringLiteral("text-scaling-factor"));
    read(QString::fromLatin1(gnomeInterface), QStringLiteral("enable-animations"));
    read(QString::fromLatin1(kdeGlobals), QStringLiteral("AnimationDurationFactor"));
}

DesktopSettings::~DesktopSettings() = default;

DesktopSettings &DesktopSettings::instance()
{
    // Lives as long as the process, as the bus does.
    static auto *settings = new DesktopSettings(QDBusConnection::sessionBus());
    return *settings;
}

double DesktopSettings::textScale() const
{
    // Unset, zero and negative factors all read as 1, so a caller never gets a scale that would
    // make text vanish.
    return textScalingFactor_ && *textScalingFactor_ > 0 ? *textScalingFactor_ : 1.0;
}

bool DesktopSettings::reducedMotion() const
{
    // Either desktop's setting is enough. A duration factor of 0.5 leaves this false, 0 makes it
    // true, and an unset value counts for motion.
    return (enableAnimations_ && !*enableAnimations_) || (animationDurationFactor_ && *animationDurationFactor_ <= 0);
}

void DesktopSettings::read(const QString &space, const QString &key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService),
        QString::fromLatin1(kPortalPath), QString::fromLatin1(kSettingsInterface), QStringLiteral("Read"));
    call << space << key;
    // The watcher is a child of this object, which is also the connection's context, so destroying
    // the settings drops the pending answer.
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kReadTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, space, key] {
        // Deletion is deferred because the watcher is still emitting and its reply is read next.
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // A desktop without the key (or without a portal) keeps the default.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            apply(space, key, unwrapPortalVariant(reply.arguments().constFirst()));
        }
    });
}

void DesktopSettings::settingChanged(const QString &space, const QString &key, const QDBusVariant &value)
{
    apply(space, key, unwrapPortalVariant(value.variant()));
}

void DesktopSettings::apply(const QString &space, const QString &key, const QVariant &value)
{
    // Listeners are told of the effect, not the stored value: a scale going from unset to 1.0
    // emits nothing, while 1.0 to 1.25 emits 1.25.
    const double scaleBefore = textScale();
    const bool reducedBefore = reducedMotion();
    if (space == QLatin1String(gnomeInterface) && key == QStringLiteral("text-scaling-factor")) {
        textScalingFactor_ = numberOf(value);
    } else if (space == QLatin1String(gnomeInterface) && key == QStringLiteral("enable-animations")) {
        enableAnimations_ = value.typeId() == QMetaType::Bool ? std::optional<bool>(value.toBool()) : std::nullopt;
    } else if (space == QLatin1String(kdeGlobals) && key == QStringLiteral("AnimationDurationFactor")) {
        animationDurationFactor_ = numberOf(value);
    } else {
        // The signal is not narrowed to a key when connected, so other settings of the desktop
        // arrive here too.
        return;
    }
    if (textScale() != scaleBefore) {
        emit textScaleChanged(textScale());
    }
    if (reducedMotion() != reducedBefore) {
        emit reducedMotionChanged(reducedMotion());
    }
}

void followDesktopTextScale(ThemeManager &theme, DesktopSettings &settings)
{
    // The signal tells only of changes, so the present scale is set first.
    theme.setPlatformTextScale(settings.textScale());
    QObject::connect(&settings, &DesktopSettings::textScaleChanged, &theme, &ThemeManager::setPlatformTextScale);
}

void followDesktopMotion(DesktopSettings &settings)
{
    // Leaving before the connection keeps later desktop changes from overriding the environment's
    // choice.
    if (Motion::setFromEnvironment()) {
        return;
    }
    Motion::instance().setReducedMotion(settings.reducedMotion());
    QObject::connect(&settings, &DesktopSettings::reducedMotionChanged, &Motion::instance(),
        [](bool reduced) { Motion::instance().setReducedMotion(reduced); });
}

} // namespace tovrin
