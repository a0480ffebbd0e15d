#pragma once

// Where a scroll view keeps its position between builds: in the storage of
// the route that holds it, under a key the page names. A view built again in
// the same route (a body reloaded for another layout, a page rebuilt) opens
// where the last one left off; a route pushed anew starts at the top, and
// without a route nothing is kept.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

class Route;
class ScopeTracker;

/// @brief `PageStorage.key: "name"` on a Flickable: its vertical position is
/// kept under the key in its route's storage. An empty key keeps nothing.
class PageStorageAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)

public:
    explicit PageStorageAttached(QObject *attachee);
    [[nodiscard]] QString key() const { return key_; }
    void setKey(const QString &key);

signals:
    void keyChanged();

private Q_SLOTS:
    void store();
    void settle();
    void userMoved();

private:
    void follow();
    void watch(const char *property, const char *slot);
    [[nodiscard]] Route *route() const;

    QPointer<QQuickItem> view_;
    ScopeTracker *tracker_ = nullptr;
    QString key_;
    /// The route last read from: a view writes only where it has read.
    QPointer<Route> readFrom_;
    /// The kept position while the content is still too short to show it.
    std::optional<double> pending_;
};

/// @brief The attaching type of `PageStorage.key`.
class PageStorage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("only attached: PageStorage.key")
    QML_ATTACHED(tovrin::PageStorageAttached)

public:
    using QObject::QObject;
    static PageStorageAttached *qmlAttachedProperties(QObject *object);
};

} // namespace tovrin
