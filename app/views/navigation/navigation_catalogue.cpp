#include "views/navigation/navigation_catalogue.h"

#include "base/common_print.h"
#include "ui/icons/glyphs.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

#include <vector>

namespace tovrin {

struct NavigationCatalogue::Destination {
    PageLabel label = PageLabel::home;
    const Glyph *glyph = nullptr;
    /// The service screen's file in its QML module's resources.
    QUrl source;
    std::shared_ptr<const PageBuilder> builder;
    /// The page while it lives; it dies with the last parent it was built
    /// under (or its engine), and the next build makes it anew.
    QPointer<QObject> page;
    /// Keep the page filling its parent item.
    std::vector<QMetaObject::Connection> sizing;
};

namespace {

const QString kServiceScreens = QStringLiteral("qrc:/qt/qml/Tovrin/ServiceScreens/");

// The engine of the nearest object above, through visual parents first: an
// item made in C++ has none of its own.
QQmlEngine *engineAbove(QObject *object)
{
    while (object != nullptr) {
        if (QQmlEngine *engine = qmlEngine(object)) {
            return engine;
        }
        auto *item = qobject_cast<QQuickItem *>(object);
        object = item != nullptr && item->parentItem() != nullptr ? item->parentItem() : object->parent();
    }
    return nullptr;
}

// Moves the page under its new parent, as an object (it dies with it unless
// built elsewhere first) and, for items, as a child that fills it.
void placeUnder(std::vector<QMetaObject::Connection> &sizing, QObject *page, QObject *parent)
{
    for (const QMetaObject::Connection &connection : sizing) {
        QObject::disconnect(connection);
    }
    sizing.clear();
    page->setParent(parent);
    auto *item = qobject_cast<QQuickItem *>(page);
    if (item == nullptr) {
        return;
    }
    auto *parentItem = qobject_cast<QQuickItem *>(parent);
    item->setParentItem(parentItem);
    if (parentItem == nullptr) {
        return;
    }
    const auto fill = [item, parentItem] {
        item->setPosition(QPointF(0, 0));
        item->setSize(parentItem->size());
    };
    fill();
    sizing.push_back(QObject::connect(parentItem, &QQuickItem::widthChanged, item, fill));
    sizing.push_back(QObject::connect(parentItem, &QQuickItem::heightChanged, item, fill));
}

// The destination's page under `parent`: the one built before while it
// lives in the same engine, else a new one.
QObject *buildPage(NavigationCatalogue::Destination &destination, QObject *parent)
{
    QQmlEngine *engine = engineAbove(parent);
    if (engine == nullptr) {
        commonPrint.log(
            QStringLiteral("Navigation: no QML engine above the parent of the %1 page").arg(toWord(destination.label)));
        return nullptr;
    }
    if (!destination.page.isNull() && qmlEngine(destination.page) == engine) {
        placeUnder(destination.sizing, destination.page, parent);
        return destination.page;
    }
    // The page's context is the engine's, not its parent's: a layout that
    // goes away clears its own context and everything made in it.
    QQmlComponent component(engine, destination.source, QQmlComponent::PreferSynchronous);
    QObject *page = component.isReady() ? component.beginCreate(engine->rootContext()) : nullptr;
    if (page == nullptr) {
        commonPrint.log(QStringLiteral("Navigation: cannot build the %1 page: %2")
                            .arg(toWord(destination.label), component.errorString()));
        return nullptr;
    }
    // Handed to QML, an object without a parent would be the collector's.
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    placeUnder(destination.sizing, page, parent);
    component.completeCreate();
    destination.page = page;
    return page;
}

} // namespace

NavigationCatalogue::NavigationCatalogue()
{
    struct Entry {
        PageLabel label;
        const Glyph *glyph;
        const char *type;
    };
    const Entry entries[] = {
        {PageLabel::home, &glyphs::shieldKeyhole(), "TovrinHomeView"},
        {PageLabel::servers, &glyphs::globe(), "TovrinServersView"},
        {PageLabel::store, &glyphs::star(), "TovrinPlansPage"},
        {PageLabel::account, &glyphs::personCircle(), "TovrinAccountView"},
    };
    for (std::size_t i = 0; i < destinations_.size(); ++i) {
        auto destination = std::make_shared<Destination>();
        destination->label = entries[i].label;
        destination->glyph = entries[i].glyph;
        destination->source = QUrl(kServiceScreens + QLatin1String(entries[i].type) + QStringLiteral(".qml"));
        std::weak_ptr<Destination> weak = destination;
        destination->builder = std::make_shared<const PageBuilder>([weak](QObject *parent) -> QObject * {
            const std::shared_ptr<Destination> held = weak.lock();
            return held != nullptr ? buildPage(*held, parent) : nullptr;
        });
        destinations_[i] = std::move(destination);
    }
}

NavigationCatalogue::~NavigationCatalogue() = default;

const std::shared_ptr<const NavigationCatalogue> &NavigationCatalogue::instance()
{
    static const std::shared_ptr<const NavigationCatalogue> catalogue(new NavigationCatalogue());
    return catalogue;
}

QList<NavigationItem> NavigationCatalogue::getItems() const
{
    QList<NavigationItem> items;
    items.reserve(static_cast<qsizetype>(destinations_.size()));
    for (const std::shared_ptr<Destination> &destination : destinations_) {
        NavigationItem item;
        item.glyph = destination->glyph;
        item.label = destination->label;
        item.builder = destination->builder;
        item.path = std::nullopt;
        item.modes = {NavigationItemMode::mobile, NavigationItemMode::desktop};
        items.append(std::move(item));
    }
    return items;
}

QObject *NavigationCatalogue::pageOf(PageLabel label) const
{
    for (const std::shared_ptr<Destination> &destination : destinations_) {
        if (destination->label == label) {
            return destination->page;
        }
    }
    return nullptr;
}

BuildOverride navigationCatalogueOverride()
{
    return navigationProvider.overrideWithBuild(std::static_pointer_cast<const Navigation>(navigation()));
}

} // namespace tovrin
