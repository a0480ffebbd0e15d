/*
 * Plays the tray side of the status notifier protocol. A virtual D-Bus object answers
 * registrations and property reads on its own thread and gathers item names in a list guarded by a
 * mutex. The public readers take such a name, split it into bus name and object path, and make
 * blocking calls to the item from the caller's thread. Menus and tooltips arrive as QDBusArgument
 * streams, which must be read in exactly the order of their D-Bus signature.
 */
#pragma once

// A stand-in tray host for the desktop suites: it owns
// org.kde.StatusNotifierWatcher on the (private) session bus, so Qt sees a
// tray and registers its icon here, and it reads what the icon exports:
// its properties and its com.canonical.dbusmenu layout.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

namespace tovrin::test {

class StatusNotifierHost {
public:
    static constexpr auto service = "org.kde.StatusNotifierWatcher";
    static constexpr auto path = "/StatusNotifierWatcher";

    /// One node of a dbusmenu layout.
    struct MenuNode {
        int id = 0;
        QVariantMap properties;
        QList<MenuNode> children;
    };

    // The watcher answers on a thread of its own: Qt asks it with blocking
    // calls from the main thread.
    StatusNotifierHost()
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tovrin-tray-host")))
    {
        // Qt D-Bus delivers calls in the thread of the registered object, so the watcher has to
        // live on the running thread before it is registered. Were it on the main thread, a
        // blocking call from there would wait for itself.
        thread_.start();
        watcher_.moveToThread(&thread_);
        bus_.registerVirtualObject(QString::fromLatin1(path), &watcher_);
        // The name is claimed last: whoever sees it appear on the bus already finds the object
        // behind it.
        bus_.interface()->registerService(QString::fromLatin1(service));
    }
    ~StatusNotifierHost()
    {
        // Undone in reverse: the name goes first, so nobody is led to an object that is about to
        // vanish. The thread must be finished before the members are destroyed, because destroying
        // a running QThread aborts the process.
        bus_.interface()->unregisterService(QString::fromLatin1(service));
        bus_.unregisterObject(QString::fromLatin1(path));
        thread_.quit();
        thread_.wait();
        // The name must match the one given to connectToBus(). The connection itself closes once
        // `bus_`, the last reference held here, is gone.
        QDBusConnection::disconnectFromBus(QStringLiteral("tovrin-tray-host"));
    }
    StatusNotifierHost(const StatusNotifierHost &) = delete;
    StatusNotifierHost &operator=(const StatusNotifierHost &) = delete;

    /// The bus names of the items registered so far.
    [[nodiscard]] QStringList items() const { return watcher_.items(); }

private:
    class Watcher : public QDBusVirtualObject {
    public:
        [[nodiscard]] QStringList items() const
        {
            // Registrations append on the watcher's thread while a test reads from its own, so the
            // copy is taken under the lock.
            QMutexLocker lock(&mutex_);
            return items_;
        }

        QString introspect(const QString &) const override
        {
            return QStringLiteral(R"(<interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface>)");
        }

        // Picks the answer by member name alone. Returning false tells Qt D-Bus that the message
        // was not handled, and it then sends the caller an error.
        bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
        {
            const QString member = message.member();
            if (member == QStringLiteral("RegisterStatusNotifierItem")) {
                // An item names its bus name, or only its path on the caller's name.
                QString item = message.arguments().value(0).toString();
                // For example, "/StatusNotifierItem" from caller ":1.42" is stored as
                // ":1.42/StatusNotifierItem". A plain bus name is stored as it came, and split()
                // adds the default path later.
                if (item.startsWith(QLatin1Char('/'))) {
                    item = message.service() + item;
                }
                {
                    // The inner block releases the mutex before the reply goes out.
                    QMutexLocker lock(&mutex_);
                    items_.append(item);
                }
                return connection.send(message.createReply());
            }
            if (member == QStringLiteral("RegisterStatusNotifierHost")) {
                return connection.send(message.createReply());
            }
            // The arguments are the interface and the property name; value(1) yields an empty name
            // instead of asserting when the list is too short. The result is wrapped in
            // QDBusVariant because the reply's signature is a variant.
            if (member == QStringLiteral("Get")) {
                return connection.send(message.createReply(
                    QVariant::fromValue(QDBusVariant(property(message.arguments().value(1).toString())))));
            }
            if (member == QStringLiteral("GetAll")) {
                // A QVariantMap is sent as a{sv}, which wraps each value by itself, so no
                // QDBusVariant is needed here.
                QVariantMap all;
                for (const char *name :
                    {"RegisteredStatusNotifierItems", "IsStatusNotifierHostRegistered", "ProtocolVersion"}) {
                    all.insert(QString::fromLatin1(name), property(QString::fromLatin1(name)));
                }
                return connection.send(message.createReply(all));
            }
            return false;
        }

    private:
        // Callers must not hold `mutex_`: it is not recursive, and the item list locks it here. An
        // unknown name gives an invalid QVariant.
        QVariant property(const QString &name) const
        {
            if (name == QStringLiteral("RegisteredStatusNotifierItems")) {
                QMutexLocker lock(&mutex_);
                return items_;
            }
            if (name == QStringLiteral("IsStatusNotifierHostRegistered")) {
                return true;
            }
            if (name == QStringLiteral("ProtocolVersion")) {
                return 0;
            }
            return {};
        }

        // Mutable, so that the const readers can lock it.
        mutable QMutex mutex_;
        QStringList items_;
    };

public:
    /// Reads a property of the item at `item` ("<bus name>/<path>" or a bus name).
    [[nodiscard]] QVariant itemProperty(const QString &item, const QString &name) const
    {
        const auto [serviceName, objectPath] = split(item);
        QDBusMessage get = QDBusMessage::createMethodCall(
            serviceName, objectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get.setArguments({QStringLiteral("org.kde.StatusNotifierItem"), name});
        // BlockWithGui keeps the caller's event loop running during the wait, so an icon that
        // lives on this same thread can still answer.
        const QDBusMessage reply = bus_.call(get, QDBus::BlockWithGui);
        // An error reply holds no variant in first place, so a failed read comes back as an
        // invalid QVariant.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    /// Calls a method of the item.
    void callItem(const QString &item, const QString &method, const QVariantList &arguments) const
    {
        const auto [serviceName, objectPath] = split(item);
        QDBusMessage call = QDBusMessage::createMethodCall(
            serviceName, objectPath, QStringLiteral("org.kde.StatusNotifierItem"), method);
        call.setArguments(arguments);
        // Returns after the item has answered or the call has failed; the reply is dropped.
        bus_.call(call, QDBus::BlockWithGui);
    }
    /// The item's menu layout, from its root.
    [[nodiscard]] MenuNode menuLayout(const QString &item) const
    {
        const auto [serviceName, objectPath] = split(item);
        // The menu is a separate object under the item's own bus name; its path is what the "Menu"
        // property holds.
        const QString menuPath = itemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        QDBusMessage call = QDBusMessage::createMethodCall(
            serviceName, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
        // Parent 0 is the root, depth -1 asks for all levels, and an empty name list asks for all
        // properties.
        call.setArguments({0, -1, QStringList()});
        const QDBusMessage reply = bus_.call(call, QDBus::BlockWithGui);
        // A good reply holds a revision and then the layout. An error has fewer arguments and
        // gives a default node, whose id is 0 just like the root's.
        if (reply.arguments().size() < 2) {
            return {};
        }
        return readNode(reply.arguments().at(1).value<QDBusArgument>());
    }
    /// Sends a dbusmenu event ("clicked", ...) for the menu item `id`.
    void menuEvent(const QString &item, int id, const QString &event) const
    {
        const auto [serviceName, objectPath] = split(item);
        const QString menuPath = itemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        QDBusMessage call = QDBusMessage::createMethodCall(
            serviceName, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
        // The types must match the signature isvu: the data has to be a wrapped variant, and the
        // timestamp unsigned, hence 0U.
        call.setArguments({id, event, QVariant::fromValue(QDBusVariant(0)), 0U});
        bus_.call(call, QDBus::BlockWithGui);
    }

    /// The item's tooltip as (title, text).
    [[nodiscard]] std::pair<QString, QString> toolTip(const QString &item) const
    {
        const QDBusArgument argument = itemProperty(item, QStringLiteral("ToolTip")).value<QDBusArgument>();
        QString icon;
        QString title;
        QString text;
        // The stream is (sa(iiay)ss): icon name, pixmaps, title, text. The pixmaps are not
        // returned, but they must be read through to reach the title.
        argument.beginStructure();
        argument >> icon;
        argument.beginArray();
        while (!argument.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray bytes;
            argument.beginStructure();
            argument >> width >> height >> bytes;
            argument.endStructure();
        }
        argument.endArray();
        argument >> title >> text;
        argument.endStructure();
        return {title, text};
    }

private:
    static std::pair<QString, QString> split(const QString &item)
    {
        // Bus names contain no slash, so the first one starts the path: ":1.42/a/b" becomes
        // ":1.42" and "/a/b".
        const qsizetype slash = item.indexOf(QLatin1Char('/'));
        if (slash < 0) {
            return {item, QStringLiteral("/StatusNotifierItem")};
        }
        return {item.left(slash), item.mid(slash)};
    }

    // Reads one (ia{sv}av) structure: id, properties, children. Each begin call needs its matching
    // end call, or the reads that follow are out of step.
    static MenuNode readNode(const QDBusArgument &argument)
    {
        MenuNode node;
        argument.beginStructure();
        argument >> node.id;
        argument.beginMap();
        while (!argument.atEnd()) {
            QString key;
            QDBusVariant value;
            argument.beginMapEntry();
            argument >> key >> value;
            argument.endMapEntry();
            node.properties.insert(key, value.variant());
        }
        argument.endMap();
        argument.beginArray();
        while (!argument.atEnd()) {
            // Children come wrapped in variants, each holding a further structure of the same
            // shape, so each is unwrapped and read by recursion.
            QDBusVariant child;
            argument >> child;
            node.children.append(readNode(child.variant().value<QDBusArgument>()));
        }
        argument.endArray();
        argument.endStructure();
        return node;
    }

    QDBusConnection bus_;
    QThread thread_;
    Watcher watcher_;
};

} // namespace tovrin::test
