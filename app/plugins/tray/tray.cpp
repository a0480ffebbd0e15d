/*
 * Keeps one status-bar item in step with the application over a method channel. Public calls queue
 * steps on chain_, which run one after another and share shown_, title_, items_ and lastJson_. A
 * show step compares the description's signature with the last accepted one and sends nothing when
 * the item is shown and the two match. Titles travel on their own call, and a full show carries
 * the current one too. Calls from the host bypass the chain: onPlatformCall looks rows up in
 * items_ and may clear shown_ while a step waits.
 */
#include "plugins/tray/tray.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <array>
#include <coroutine>
#include <stdexcept>
#include <utility>

namespace tovrin {

namespace {

// Returns a reference to the slot, so the getter, the installer and the destructor all work on the
// same pointer.
Tray *&installed()
{
    static Tray *instance = nullptr;
    return instance;
}

std::optional<QByteArray> readResource(const QString &asset)
{
    QFile file(QStringLiteral(":/") + asset);
    // A missing file is an ordinary answer, which iconReps skips; a file that exists but cannot be
    // opened throws and ends the show step before anything is sent.
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(("cannot read " + asset + ": " + file.errorString()).toStdString());
    }
    return file.readAll();
}

/// Goes on in a later turn of the event loop, whatever has happened since.
struct LaterTurn {
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        // The queued connection posts the resume to the event loop even from the same thread, so
        // the code now running finishes first.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

} // namespace

Tray::Tray(BinaryMessenger &messenger, AssetReader readAsset)
    : channel_(messenger, QString::fromLatin1(channelName))
    , readAsset_(readAsset ? std::move(readAsset) : AssetReader(readResource))
{
    channel_.setMethodCallHandler(
        [this](const MethodCall &call, const MethodReply &reply) { onPlatformCall(call, reply); });
}

Tray::~Tray()
{
    *alive_ = false;
    // The handler captures this, so it has to be gone before the members are.
    channel_.setMethodCallHandler(nullptr);
    // Only the installed tray empties the slot: if another was installed since, that one stays
    // reachable.
    if (installed() == this) {
        installed() = nullptr;
    }
}

QString Tray::variantAsset(const QString &asset, double scale)
{
    if (scale == 1.0) {
        return asset;
    }
    const qsizetype slash = asset.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : asset.left(slash);
    const QString file = slash < 0 ? asset : asset.mid(slash + 1);
    // One decimal is fixed, so 2 gives "2.0x" and 1.5 gives "1.5x".
    const QString variant = QString::number(scale, 'f', 1) + QLatin1Char('x');
    QStringList parts;
    // A bare "a.png" or "./a.png" at scale 3 both become "3.0x/a.png", with no empty or dot
    // segment in front.
    if (!folder.isEmpty() && folder != QStringLiteral(".")) {
        parts.append(folder);
    }
    parts.append(variant);
    parts.append(file);
    return parts.join(QLatin1Char('/'));
}

QString Tray::stableId()
{
    // Only the last suffix is cut: "my.app.bin" gives "my.app".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QCoro::Task<void> Tray::show(TrayDescription description)
{
    // The lambda owns the description until its turn comes, and showStep takes its own copy, which
    // outlives the lambda while the call to the host is pending.
    return chain_.run<void>([this, description = std::move(description)]() { return showStep(description); });
}

QCoro::Task<void> Tray::setTitle(QString title)
{
    // Quick calls all apply the newest title once their step runs.
    pendingTitle_ = std::move(title);
    return chain_.run<void>([this]() { return titleStep(); });
}

QCoro::Task<void> Tray::openMenu()
{
    return chain_.run<void>([this]() { return openMenuStep(); });
}

QVariantList Tray::iconReps(const QString &asset) const
{
    QVariantList reps;
    // Scales without an asset are left out, so the list may be shorter than four or empty.
    for (const double scale : std::array{1.0, 2.0, 3.0, 4.0}) {
        const std::optional<QByteArray> bytes = readAsset_(variantAsset(asset, scale));
        if (!bytes) {
            continue;
        }
        reps.append(QVariantMap{
            {QStringLiteral("scale"), scale},
            {QStringLiteral("bytes"), QString::fromLatin1(bytes->toBase64())},
        });
    }
    return reps;
}

QCoro::Task<void> Tray::showStep(TrayDescription description)
{
    // This first pass leaves the menu maps out, as the signature alone decides whether anything
    // has to be sent.
    EncodedTray encoded = TrayCodec::encode(description, false);
    if (shown_ && lastJson_ == encoded.json) {
        // Nothing to send, but the callbacks may be new.
        items_ = std::move(encoded.items);
        co_return;
    }
    // Numbering restarts on each pass, so the maps get the same row ids as the first pass.
    encoded = TrayCodec::encode(description);
    const QVariantMap icon{
        {QStringLiteral("isTemplate"), description.icon.isTemplate},
        {QStringLiteral("size"), description.icon.size},
        {QStringLiteral("position"), QStringLiteral("leading")},
        {QStringLiteral("reps"), iconReps(description.icon.asset)},
    };
    const QVariantMap arguments{
        {QStringLiteral("id"), stableId()},
        {QStringLiteral("icon"), icon},
        {QStringLiteral("toolTip"), encoded.toolTip},
        {QStringLiteral("title"), title_},
        {QStringLiteral("menu"), encoded.menu},
    };
    const QString method = QStringLiteral("show");
    const QVariant answer = co_await channel_.invokeMethod(method, arguments);
    // Rows and signature are replaced only once the host answers true; until then a selection
    // still resolves against the old rows. Any other answer forgets the signature, so the next
    // show sends everything.
    if (answer.typeId() == QMetaType::Bool && answer.toBool()) {
        items_ = std::move(encoded.items);
        lastJson_ = std::move(encoded.json);
        setShown(true);
    } else {
        lastJson_.reset();
        setShown(false);
    }
}

void Tray::setShown(bool shown)
{
    if (shown_ != shown) {
        shown_ = shown;
        emit shownChanged(shown);
    }
}

QCoro::Task<void> Tray::titleStep()
{
    // On an idle chain this step starts inside the first call: without the
    // wait, a burst of calls made in one turn would send its first title and
    // then its newest, where only the newest is wanted.
    const std::shared_ptr<bool> alive = alive_;
    co_await LaterTurn{};
    // The tray may have been destroyed during the wait. The flag is held by the coroutine itself,
    // so it can be read before any member is touched.
    if (!*alive) {
        co_return;
    }
    // With "a", "b" and "c" set in one turn, the first step wakes to "c" and sends it; the other
    // two find it equal to title_ and stop.
    const QString next = pendingTitle_;
    if (next == title_) {
        co_return;
    }
    // Stored even while the item is hidden, so that the next full show carries it.
    title_ = next;
    if (shown_) {
        const QVariantMap arguments{{QStringLiteral("title"), next}};
        const QString method = QStringLiteral("setTitle");
        co_await channel_.invokeMethod(method, arguments);
    }
}

QCoro::Task<void> Tray::openMenuStep()
{
    if (shown_) {
        const QString method = QStringLiteral("openMenu");
        const QVariant none;
        co_await channel_.invokeMethod(method, none);
    }
}

void Tray::onPlatformCall(const MethodCall &call, const MethodReply &reply)
{
    if (call.method == QStringLiteral("onIconActivated")) {
        emit event(TrayEvent::iconActivated);
    } else if (call.method == QStringLiteral("onMenuRequested")) {
        emit event(TrayEvent::menuRequested);
    } else if (call.method == QStringLiteral("onTrayAvailabilityChanged")) {
        // Arguments that are not a map, or lack the key, give an invalid variant, which the type
        // check below ignores.
        const QVariant available = call.arguments.typeId() == QMetaType::QVariantMap
            ? call.arguments.toMap().value(QStringLiteral("available"))
            : QVariant();
        if (available.typeId() == QMetaType::Bool) {
            if (available.toBool()) {
                emit event(TrayEvent::trayAvailable);
            } else {
                // The host dropped the item with the panel: the next show
                // sends the whole description again.
                lastJson_.reset();
                setShown(false);
            }
        }
    } else if (call.method == QStringLiteral("onMenuItemSelected")) {
        const QVariant id = call.arguments.typeId() == QMetaType::QVariantMap
            ? call.arguments.toMap().value(QStringLiteral("id"))
            : QVariant();
        // The id must arrive as a 64-bit integer, the key type of items_; another type is treated
        // as an unknown row.
        const auto found = id.typeId() == QMetaType::LongLong ? items_.constFind(id.toLongLong()) : items_.constEnd();
        if (found != items_.constEnd()) {
            // A copy: the callback may rebuild the menu and replace the rows.
            const TrayMenuItem item = found.value();
            const bool selectable
                = item.kind == TrayMenuItem::Kind::action || item.kind == TrayMenuItem::Kind::checkbox;
            if (selectable) {
                if (item.onSelect) {
                    item.onSelect();
                }
                emit event(TrayEvent::menuItemSelected);
            }
        }
    }
    // Reached for unknown methods and ignored arguments too, and for a selection only after its
    // callback has run.
    reply.success();
}

Tray *trayInstance()
{
    return installed();
}

// Stores the pointer without taking ownership; null empties the slot.
void installTray(Tray *tray)
{
    installed() = tray;
}

} // namespace tovrin
