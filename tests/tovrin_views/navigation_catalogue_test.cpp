/*
 * Checks the list of navigation destinations and the pages their builders make, both through the
 * provider container and in a QML host. The main fixture installs the catalogue as an override
 * before the container starts, then shows the host with an object that turns a destination index
 * into a builder call. Some tests only set providers and read the derived lists; others build
 * pages or resize the window and follow a page from one slot to the next. Two further fixtures
 * swap in a counting catalogue, or leave the catalogue out to see the default.
 */
#include "payment_screen_fixture.h"
#include "providers/app.h"
#include "providers/seams/navigation.h"
#include "providers/state/navigation.h"
#include "support/qt_warnings.h"
#include "ui/icons/glyph_icon.h"
#include "ui/icons/glyphs.h"
#include "views/navigation/navigation_catalogue.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace tovrin {
namespace {

using test::ScreenLook;
using test::ScreenSize;

const QUrl kNavigationHost(QStringLiteral("qrc:/tovrin_views_test/NavigationHost.qml"));

// Must stay in the catalogue's order, because tests use one index both here and for the builders:
// index 2 is the store in each.
const PageLabel kDestinationLabels[] = {PageLabel::home, PageLabel::servers, PageLabel::store, PageLabel::account};

/// @brief The navigation view's side of the catalogue, as the host's
/// layouts ask for it: the shown destination's page under a slot.
class DestinationPages : public QObject {
    Q_OBJECT

public:
    // Takes its own copy of the list, so later provider changes do not reach the host.
    explicit DestinationPages(QList<NavigationItem> items)
        : items_(std::move(items))
    {
    }

    // The index must lie within the list and the builder must be set, as neither is checked here.
    // The given item is where the page is to be placed, whether the builder makes it or already
    // has it.
    Q_INVOKABLE QObject *build(int index, QQuickItem *parent) const { return (*items_.at(index).builder)(parent); }

    /// What the host shows of each destination: its glyph and its label.
    [[nodiscard]] QVariantList shown() const
    {
        QVariantList out;
        for (const NavigationItem &item : items_) {
            out.append(QVariantMap{{QStringLiteral("glyph"), QVariant::fromValue(item.glyph)},
                {QStringLiteral("label"), toWord(item.label)}});
        }
        return out;
    }

private:
    QList<NavigationItem> items_;
};

/// Counts the catalogue's calls while answering its lists.
class CountedCatalogue final : public Navigation {
public:
    // Counts calls made directly by a test as well as those made by providers, so a test compares
    // against a count it has noted rather than against zero.
    QList<NavigationItem> getItems() const override
    {
        ++calls;
        return navigation()->getItems();
    }
    // Mutable because the interface's getter is const and still has to count.
    mutable int calls = 0;
};

QList<PageLabel> labelsIn(const QList<NavigationItem> &items)
{
    QList<PageLabel> labels;
    for (const NavigationItem &item : items) {
        labels.append(item.label);
    }
    return labels;
}

// The run's container as the start-up makes it, with the catalogue
// installed, and the host of the main navigation's layouts over it.
class NavigationCatalogueTest : public test::PaymentScreenTest {
protected:
    void SetUp() override
    {
        // The recorder comes first so that warnings logged during the base set-up count too, and
        // the override is in the list before that set-up runs.
        warnings_ = std::make_unique<test::QtWarnings>();
        extraOverrides_.push_back(installed());
        test::PaymentScreenTest::SetUp();
    }
    // The screens are made, moved and shown here, and go with the window:
    // none of them logs a warning on the way. (The kit's one notice per run
    // of text measured without a text-scale scope is the test host's: it
    // has none.)
    void TearDown() override
    {
        // The base tear-down runs while the recorder is still alive, so warnings logged as the
        // screens are destroyed are caught as well.
        test::PaymentScreenTest::TearDown();
        QStringList lines = warnings_->lines();
        lines.removeIf([](const QString &line) { return line.startsWith(u"MeasureScope: "); });
        // Comparing joined text rather than a count makes a failure print the warnings themselves.
        EXPECT_EQ(lines.join(u'\n').toStdString(), "");
        warnings_.reset();
    }

    // Called from SetUp and not from a constructor, so a derived fixture's version is the one that
    // runs and its members already exist by then.
    virtual BuildOverride installed() { return navigationCatalogueOverride(); }

    /// Shows the host at the look's size with the destination at `current`.
    QQuickItem *showHost(const ScreenLook &look, int current)
    {
        QQuickItem *root = window->show(kNavigationHost, look,
            {{QStringLiteral("destinations"), pages.shown()}, {QStringLiteral("current"), current},
                {QStringLiteral("builders"), QVariant::fromValue(static_cast<QObject *>(&pages))}});
        window->settle();
        return root;
    }
    /// The page slot of the layout shown now.
    [[nodiscard]] QQuickItem *shownSlot() const
    {
        // Looked up afresh on every call, since a resize can replace the loaded layout and its
        // slot with it. The result is null when there is no layout, nothing loaded in it, or no
        // slot inside.
        auto *layout = window->find(QStringLiteral("layout"));
        auto *item = layout != nullptr ? layout->property("item").value<QQuickItem *>() : nullptr;
        return item != nullptr ? test::ScreenWindow::findIn(item, QStringLiteral("pageSlot")) : nullptr;
    }
    [[nodiscard]] QString shownLayout() const
    {
        auto *layout = window->find(QStringLiteral("layout"));
        auto *item = layout != nullptr ? layout->property("item").value<QQuickItem *>() : nullptr;
        return item != nullptr ? item->objectName() : QString();
    }

    // Filled while the fixture is constructed, before SetUp, so the list comes straight from the
    // catalogue and not through a provider.
    DestinationPages pages{navigation()->getItems()};

private:
    std::unique_ptr<test::QtWarnings> warnings_;
};

TEST_F(NavigationCatalogueTest, TheNavigationStateHoldsTheFourDestinations)
{
    const QList<NavigationItem> items = container().read(navigationItemsStateProvider).value;
    // Also fixes the length at four, which keeps the indexing in the loop below within range.
    ASSERT_EQ(
        labelsIn(items), (QList<PageLabel>{PageLabel::home, PageLabel::servers, PageLabel::store, PageLabel::account}));
    const Glyph *glyphs[] = {&glyphs::shieldKeyhole(), &glyphs::globe(), &glyphs::star(), &glyphs::personCircle()};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].glyph, glyphs[i]);
        EXPECT_EQ(items[i].modes, (QList<NavigationItemMode>{NavigationItemMode::mobile, NavigationItemMode::desktop}));
        EXPECT_EQ(items[i].path, std::nullopt);
        ASSERT_NE(items[i].builder, nullptr);
        // Compares each builder with the earlier ones, six pairs in all, so no two destinations
        // can share a page builder.
        for (int j = 0; j < i; ++j) {
            EXPECT_NE(items[i].builder, items[j].builder);
        }
    }
}

TEST_F(NavigationCatalogueTest, EveryWidthShowsTheSameFour)
{
    const QList<NavigationItem> all = navigation()->getItems();
    // The layout test below gets the mobile layout at 500 and the desktop one at 900. Each item
    // lists both modes, so choosing by mode may drop nothing at any of these widths.
    for (const double width : {500.0, 600.0, 601.0, 900.0}) {
        SCOPED_TRACE(width);
        container().notifier(viewSizeProvider).set(QSizeF(width, 800));
        EXPECT_EQ(container().read(currentNavigationItemsStateProvider).value, all);
    }
}

class NavigationRecomputeTest : public NavigationCatalogueTest {
protected:
    BuildOverride installed() override
    {
        // The provider and the fixture share the one object, so the test can read the count while
        // the container uses it.
        return navigationProvider.overrideWithBuild(std::static_pointer_cast<const Navigation>(counted));
    }
    std::shared_ptr<CountedCatalogue> counted = std::make_shared<CountedCatalogue>();
};

TEST_F(NavigationRecomputeTest, AnUnchangedCatalogueNotifiesNobody)
{
    // Two separately fetched lists compare equal. The silence expected below rests on this,
    // because the recomputed list has to count as unchanged.
    EXPECT_EQ(navigation()->getItems(), navigation()->getItems());
    int heard = 0;
    // Both subscriptions are held until the test ends and add to one counter, so a zero covers
    // both lists.
    ProviderSubscription items
        = container().listen(navigationItemsStateProvider, [&heard](const NavigationItemsState &) { ++heard; });
    ProviderSubscription current
        = container().listen(currentNavigationItemsStateProvider, [&heard](const NavigationItemsState &) { ++heard; });
    // Noted after the listeners are in place, since subscribing may itself ask the catalogue.
    const int asked = counted->calls;
    // The start-up finishing asks the catalogue again.
    container().notifier(initProvider).set(!container().read(initProvider));
    // Exactly one more call: the list for the current width has to come from the full list, not
    // from a second request.
    EXPECT_EQ(counted->calls, asked + 1);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(container().read(navigationItemsStateProvider).value.size(), 4);
}

TEST_F(NavigationCatalogueTest, EachBuilderMakesItsScreenAndMovesItAfterwards)
{
    ASSERT_NE(showHost(ScreenLook{ScreenSize::desktop}, 0), nullptr);
    // In the same order as the labels, so index i names both the page and its type.
    const char *types[] = {"TovrinHomeView", "TovrinServersView", "TovrinPlansPage", "TovrinAccountView"};
    QQuickItem *slot = shownSlot();
    ASSERT_NE(slot, nullptr);
    // Another place inside the host's view scope, as a layout's slot is.
    auto *elsewhere = new QQuickItem(slot->parentItem());
    elsewhere->setSize(QSizeF(320, 480));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(types[i]);
        QObject *page = pages.build(i, slot);
        ASSERT_NE(page, nullptr);
        // Only the start is compared, because the QML engine adds a generated suffix to the class
        // names of types defined in QML.
        EXPECT_TRUE(QString::fromLatin1(page->metaObject()->className()).startsWith(QLatin1String(types[i])))
            << page->metaObject()->className();
        auto *item = qobject_cast<QQuickItem *>(page);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->parentItem(), slot);
        EXPECT_EQ(item->size(), slot->size());
        EXPECT_EQ(navigation()->pageOf(kDestinationLabels[i]), page);

        // A second build must return the same object, moved, rather than a new page with its state
        // lost.
        EXPECT_EQ(pages.build(i, elsewhere), page);
        // Both parents have to move: the QObject parent decides when the page is deleted, the
        // parent item where it is drawn. With only the second changed, the page would still die
        // with its old slot.
        EXPECT_EQ(page->parent(), elsewhere);
        EXPECT_EQ(item->parentItem(), elsewhere);
        EXPECT_EQ(item->size(), elsewhere->size());
        // The size follows the new parent only.
        elsewhere->setWidth(elsewhere->width() + 10);
        // The old slot changes last, so a size link left over from it would overwrite the width.
        // On the first pass the new parent goes from 320 to 330, and the page must stay at 330.
        slot->setWidth(slot->width() + 1);
        EXPECT_EQ(item->width(), elsewhere->width());
    }
}

TEST_F(NavigationCatalogueTest, APageKeepsWhatTheUserDidAcrossALayoutChange)
{
    ASSERT_NE(showHost(ScreenLook{ScreenSize::desktop}, 1), nullptr);
    window->view().resize(900, 800);
    window->settle();
    ASSERT_EQ(shownLayout(), QStringLiteral("desktopLayout"));
    // A QPointer turns null if the page is deleted, so the check after the resize can report that
    // instead of reading a dangling pointer.
    const QPointer<QQuickItem> page = qobject_cast<QQuickItem *>(navigation()->pageOf(PageLabel::servers));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parentItem(), shownSlot());
    QQuickItem *field = test::ScreenWindow::findIn(page, QStringLiteral("serverSearch"));
    ASSERT_NE(field, nullptr);
    // Key events sent to the window go to the item with active focus, so the field needs it before
    // the typing starts.
    field->forceActiveFocus();
    for (const char key : {'T', 'o', 'k'}) {
        QTest::keyClick(&window->view(), key);
    }
    auto *state = page->property("viewState").value<QObject *>();
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->property("query").toString(), QStringLiteral("Tok"));

    window->view().resize(500, 800);
    window->settle();

    ASSERT_EQ(shownLayout(), QStringLiteral("mobileLayout"));
    // Stops the test here if the page is gone, before the raw field and state pointers taken from
    // it are used again.
    ASSERT_FALSE(page.isNull()) << "the page went with the desktop layout";
    EXPECT_EQ(navigation()->pageOf(PageLabel::servers), page.data());
    EXPECT_EQ(page->parentItem(), shownSlot());
    // The page has to follow the new slot, which in the mobile layout spans the full 500 of the
    // window.
    EXPECT_EQ(page->width(), 500);
    // The visible text and the query behind it are checked separately, as either could be reset
    // without the other.
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Tok"));
    EXPECT_EQ(state->property("query").toString(), QStringLiteral("Tok"));
}

TEST_F(NavigationCatalogueTest, TheDestinationsAsTheNavigationShowsThem)
{
    signInDemo();
    struct Shot {
        ScreenSize size;
        int current;
        const char *state;
    };
    // The second value is an index into the destination labels, so 3 is the account. With two
    // locales this makes four passes.
    const Shot shots[] = {{ScreenSize::mobile, 0, "home"}, {ScreenSize::desktop, 3, "account"}};
    for (const char *locale : {"en", "zh_CN"}) {
        for (const Shot &shot : shots) {
            SCOPED_TRACE(std::string(locale) + " " + shot.state);
            ScreenLook look{shot.size, QString::fromLatin1(locale)};
            ASSERT_NE(showHost(look, shot.current), nullptr);
            window->settle(400);
            EXPECT_NE(navigation()->pageOf(kDestinationLabels[shot.current]), nullptr);
            // Compared with an empty list so that a failure prints the faults found.
            EXPECT_EQ(test::textFitFaults(window->root()), QStringList());
            window->screenshot(QStringLiteral("navigation"), QString::fromLatin1(shot.state));
        }
    }
}

// Without the catalogue the seam's default stands: no destinations, and the
// page the user chose is the one shown.
class NavigationDefaultTest : public test::ServiceStateTest { };

TEST_F(NavigationDefaultTest, WithoutTheCatalogueThereAreNoDestinations)
{
    start();
    EXPECT_TRUE(container().read(navigationItemsStateProvider).value.isEmpty());
    for (const double width : {500.0, 900.0}) {
        container().notifier(viewSizeProvider).set(QSizeF(width, 800));
        EXPECT_TRUE(container().read(currentNavigationItemsStateProvider).value.isEmpty());
    }
    // With no destinations the chosen label matches none of them, and it must still be shown
    // rather than replaced by a fallback.
    container().notifier(currentPageLabelProvider).set(PageLabel::store);
    EXPECT_EQ(container().read(shownPageLabelProvider), PageLabel::store);
}

} // namespace
} // namespace tovrin

#include "navigation_catalogue_test.moc"
