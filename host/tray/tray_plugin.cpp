/*
 * Answers the application's calls on the "tray" channel by making, updating and dropping the panel
 * icon and its menu, and sends clicks, menu choices and the tray's coming and going back over the
 * same channel. A value of the wrong type becomes a default, a false reply or a skipped entry, not
 * an error. Show makes the icon when there is none; hide drops icon and menu together, while the
 * loss of the tray drops the icon alone, so the next icon can take over the kept menu. Callbacks
 * handed to the channel, icon and menu hold weak pointers, because they may outlive the plugin.
 */
#include "host/tray/tray_plugin.h"

#include "host/host_log.h"

#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include <algorithm>

namespace tovrin {

namespace {

TrayPlugin *last = nullptr;

// Converts nothing: a number or a missing key gives an empty string, which clears the text it was
// meant for.
QString textOrEmpty(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Compares the exact type because QVariant would also convert a bool, a double or a string such as
// "18"; those are refused here.
bool isInteger(const QVariant &value)
{
    return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int;
}

// Base64 that skips whatever is outside its alphabet, as the sender's
// line breaks and padding slips may hold.
std::optional<QByteArray> decodeLenient(const QString &encoded)
{
    static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9+/=]"));
    QByteArray cleaned = QString(encoded).remove(outside).toLatin1();
    // Padding is optional: "QUI=" and "QUI" both go on as "QUI" and decode to "AB".
    while (cleaned.endsWith('=')) {
        cleaned.chop(1);
    }
    // An "=" still left stood between data, as in "QQ==QQ==". A single character over a multiple
    // of four, as in "QUJDR", holds six bits, too few for a byte. Both are refused.
    if (cleaned.contains('=') || cleaned.size() % 4 == 1) {
        return std::nullopt;
    }
    const auto result = QByteArray::fromBase64Encoding(
        cleaned, QByteArray::AbortOnBase64DecodingErrors | QByteArray::OmitTrailingEquals);
    if (!result) {
        return std::nullopt;
    }
    return *result;
}

} // namespace

void TrayPlugin::registerWith(const PluginRegistrar &registrar, TrayAvailable available)
{
    // The registrar's owner becomes the QObject parent and deletes the plugin with itself; nothing
    // here does.
    auto *plugin = new TrayPlugin(registrar, std::move(available));
    last = plugin;
    QPointer<TrayPlugin> weak = plugin;
    plugin->channel_.setMethodCallHandler([weak](const MethodCall &call, const MethodReply &reply) {
        if (weak) {
            weak->handle(call, reply);
        } else {
            reply.notImplemented();
        }
    });
}

TrayPlugin *TrayPlugin::lastRegistered()
{
    return last;
}

// An empty `available` falls back to Qt's own check. hostWatch_ is declared last, so the flags and
// the icon pointer its callback uses are initialised before the watch exists.
TrayPlugin::TrayPlugin(const PluginRegistrar &registrar, TrayAvailable available)
    : QObject(registrar.owner())
    , channel_(registrar.messenger(), QStringLiteral("tray"))
    , available_(available ? std::move(available) : TrayAvailable(&QSystemTrayIcon::isSystemTrayAvailable))
    , hostWatch_(new TrayHostWatch([this](bool available) { onTrayHostChanged(available); }, this))
{
}

void TrayPlugin::onTrayHostChanged(bool available)
{
    if (!available) {
        // Repeated reports of a loss stop here, so the application hears of each loss once; a
        // report that the tray is there is passed on every time.
        if (trayGone_) {
            return;
        }
        trayGone_ = true;
        hostLog(QStringLiteral("the system tray went away: the tray stays hidden"));
        // Only the icon goes. menu_ stays, and show attaches it to the next icon even when that
        // call brings no menu.
        statusItem_.reset();
    } else {
        trayGone_ = false;
    }
    send(QStringLiteral("onTrayAvailabilityChanged"), QVariantMap{{QStringLiteral("available"), available}});
}

TrayPlugin::~TrayPlugin()
{
    // The handler goes first, so the channel no longer leads here during teardown. The menu was
    // made without a parent and has to be deleted by hand; a null menu_ is harmless.
    channel_.setMethodCallHandler(nullptr);
    delete menu_;
    // A newer plugin may have registered since, and its pointer must stay.
    if (last == this) {
        last = nullptr;
    }
}

// Known methods reply success with a bool, so a refusal reaches the application as false; only an
// unknown name is answered as not implemented.
void TrayPlugin::handle(const MethodCall &call, const MethodReply &reply)
{
    if (call.method == QStringLiteral("show")) {
        reply.success(show(call.arguments));
    } else if (call.method == QStringLiteral("setTitle")) {
        reply.success(setTitle(call.arguments));
    } else if (call.method == QStringLiteral("hide")) {
        hide();
        reply.success(true);
    } else if (call.method == QStringLiteral("openMenu")) {
        reply.success(openMenu());
    } else {
        reply.notImplemented();
    }
}

void TrayPlugin::send(const QString &method, const QVariant &arguments) const
{
    channel_.call(method, arguments);
}

// Tries each representation by itself and skips those that fail, so one usable picture is enough.
// A size that is missing, not an integer or below 1 counts as 18.
std::optional<QIcon> TrayPlugin::makeImage(const QVariantMap &icon)
{
    const QVariant sizeValue = icon.value(QStringLiteral("size"));
    const qint64 size = isInteger(sizeValue) && sizeValue.toLongLong() > 0 ? sizeValue.toLongLong() : 18;
    QIcon image;
    for (const QVariant &rep : icon.value(QStringLiteral("reps")).toList()) {
        const QVariant bytes = rep.toMap().value(QStringLiteral("bytes"));
        if (bytes.typeId() != QMetaType::QString) {
            continue;
        }
        const std::optional<QByteArray> decoded = decodeLenient(bytes.toString());
        if (!decoded) {
            continue;
        }
        QImage picture = QImage::fromData(*decoded);
        if (picture.isNull()) {
            continue;
        }
        // Drawn at size x size points whatever its pixels: a 36-pixel file
        // is the double-density form of an 18-point icon.
        picture.setDevicePixelRatio(static_cast<double>(picture.width()) / static_cast<double>(size));
        image.addPixmap(QPixmap::fromImage(picture));
    }
    if (image.availableSizes().isEmpty()) {
        return std::nullopt;
    }
    const QVariant isTemplate = icon.value(QStringLiteral("isTemplate"));
    image.setIsMask(isTemplate.typeId() == QMetaType::Bool && isTemplate.toBool());
    return image;
}

bool TrayPlugin::show(const QVariant &arguments)
{
    if (arguments.typeId() != QMetaType::QVariantMap) {
        return false;
    }
    const QVariantMap map = arguments.toMap();
    // A later show updates the existing icon in place; the tray's availability is asked only when
    // an icon has to be made.
    if (!statusItem_) {
        QPointer<TrayPlugin> weak = this;
        statusItem_ = TrayStatusItem::make({[weak] {
                                                if (weak) {
                                                    weak->send(QStringLiteral("onMenuRequested"));
                                                }
                                            },
                                               [weak] {
                                                   if (weak) {
                                                       weak->send(QStringLiteral("onIconActivated"));
                                                   }
                                               }},
            available_() && !trayGone_);
        if (!statusItem_) {
            // The application re-sends at its next rebuild, and a later
            // launch still brings the window back.
            if (!loggedNoTray_) {
                // Each further show without a tray comes through here again, so the flag keeps the
                // log to one line per plugin.
                loggedNoTray_ = true;
                hostLog(QStringLiteral("no system tray: the tray stays hidden"));
            }
            return false;
        }
        if (menu_) {
            statusItem_->statusItem().setContextMenu(menu_);
        }
    }
    const QVariant iconValue = map.value(QStringLiteral("icon"));
    if (iconValue.typeId() == QMetaType::QVariantMap) {
        const QVariantMap icon = iconValue.toMap();
        const std::optional<QIcon> image = makeImage(icon);
        // An icon map without a usable picture ends the call, and tooltip, title and menu keep
        // what they had. With no icon map at all, the current image stays and the call goes on.
        if (!image) {
            return false;
        }
        const QVariant sizeValue = icon.value(QStringLiteral("size"));
        const int size = isInteger(sizeValue) && sizeValue.toLongLong() > 0 ? sizeValue.toInt() : 18;
        const QVariant position = icon.value(QStringLiteral("position"));
        if (statusItem_->setImage(*image, QSize(size, size),
                position.typeId() == QMetaType::QString ? position.toString() : QStringLiteral("leading"))) {
            statusItem_->sizeToFit();
        }
    }
    // A missing tooltip or title clears the old one, unlike a missing menu, which leaves the old
    // menu in place.
    statusItem_->setToolTip(textOrEmpty(map.value(QStringLiteral("toolTip"))));
    if (statusItem_->setTitle(textOrEmpty(map.value(QStringLiteral("title"))))) {
        statusItem_->sizeToFit();
    }
    const QVariant menuValue = map.value(QStringLiteral("menu"));
    if (menuValue.typeId() == QMetaType::QVariantList) {
        const QVariantList items = menuValue.toList();
        // One entry that is not a map rejects the whole list and keeps the old menu. An empty list
        // passes and gives an empty menu.
        const bool allMaps = std::all_of(
            items.cbegin(), items.cend(), [](const QVariant &item) { return item.typeId() == QMetaType::QVariantMap; });
        if (allMaps) {
            QPointer<TrayPlugin> weak = this;
            auto *menu = new TrayMenu(items, [weak](qint64 id) {
                if (weak) {
                    weak->send(QStringLiteral("onMenuItemSelected"), QVariantMap{{QStringLiteral("id"), id}});
                }
            });
            // The panel opens the current menu on a right click itself.
            statusItem_->statusItem().setContextMenu(menu);
            // Deleted only once the icon holds the new menu, so the icon is not left with a
            // deleted one.
            delete menu_;
            menu_ = menu;
        }
    }
    return true;
}

bool TrayPlugin::setTitle(const QVariant &arguments)
{
    if (!statusItem_) {
        return false;
    }
    // Arguments without a usable title clear it and still count as success; only a missing icon
    // gives false.
    const QString title = arguments.typeId() == QMetaType::QVariantMap
        ? textOrEmpty(arguments.toMap().value(QStringLiteral("title")))
        : QString();
    if (statusItem_->setTitle(title)) {
        statusItem_->sizeToFit();
    }
    return true;
}

void TrayPlugin::hide()
{
    // The icon lets go of the menu in its destructor, so it is dropped before the menu is deleted.
    // The QPointer then reads null, and openMenu refuses until a show brings a new menu.
    statusItem_.reset();
    delete menu_;
}

bool TrayPlugin::openMenu()
{
    if (!statusItem_ || !menu_) {
        return false;
    }
    const QRect icon = statusItem_->statusItem().geometry();
    // popup returns at once, so the reply does not wait for the menu to close. Where the panel
    // does not tell the icon's place the rectangle is invalid, and the menu opens at the pointer.
    menu_->popup(icon.isValid() ? icon.bottomLeft() : QCursor::pos());
    return true;
}

} // namespace tovrin
