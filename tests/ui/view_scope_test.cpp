/*
 * Checks values that items look up through the scopes above them (insets, sheet type, mobile flag,
 * text scale) and the text measurement that depends on one of them. The C++ cases nest scope items
 * with Chain or parent a leaf by hand and call the lookups from it. The QML cases load a scene,
 * find items by objectName and read properties bound to the same lookups, before and after a scope
 * or a parent changes. Cache tests start from a fresh Measure, so their exact counts cover only
 * their own calls.
 */
#include "qml_scene.h"
#include "support/qt_warnings.h"

#include "ui/typography/measure.h"
#include "ui/view/build_context.h"
#include "ui/view/inset_scopes.h"
#include "ui/view/sheet_provider.h"
#include "ui/view/view_metrics.h"
#include "ui/view/view_scope.h"

#include <QQmlComponent>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace tovrin;
using tovrin::test::QmlScene;

namespace {

TEST(ViewScope, WindowControlsFor)
{
    struct Case {
        bool mobile;
        int osMajor;
        QSizeF expected;
    };
    // Controls take room only off mobile and from major version 11 on: 10 still gives nothing, 11
    // and 14 both give 78 by 32. Version 0 counts as below 11.
    const Case cases[] = {
        {true, 11, {0, 0}},
        {false, 10, {0, 0}},
        {false, 11, {78, 32}},
        {false, 14, {78, 32}},
        {false, 0, {0, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(windowControlsFor(c.mobile, c.osMajor), c.expected) << c.mobile << " " << c.osMajor;
    }
    EXPECT_EQ(enumToString(ViewScopeAspect::windowControls), "ViewScopeAspect.windowControls");
}

// A chain of scopes built in C++, outermost first, with a leaf at the end.
struct Chain {
    // Owns the whole chain: each item added below is a descendant, so destroying the root deletes
    // the scopes and the leaf.
    std::unique_ptr<QQuickItem> root = std::make_unique<QQuickItem>();
    QQuickItem *leaf = nullptr;

    template <typename Scope> Scope *add()
    {
        auto *scope = new Scope(tip());
        scope->setParentItem(tip());
        // Moved only after the scope is parented to the old tip, so the next add nests inside this
        // one and call order is nesting order.
        tip_ = scope;
        return scope;
    }
    // Leaves the tip where it is. Call it last: a scope added afterwards would become the leaf's
    // sibling and the leaf would not see it.
    QQuickItem *makeLeaf()
    {
        leaf = new QQuickItem(tip());
        leaf->setParentItem(tip());
        return leaf;
    }

private:
    QQuickItem *tip() { return tip_ != nullptr ? tip_ : root.get(); }
    QQuickItem *tip_ = nullptr;
};

TEST(BuildContextExtension, AppBarInsetAndContentTopPadding)
{
    struct Case {
        const char *name;
        double safeTop;
        std::optional<SheetType> sheet;
        std::optional<double> floatingBar;
        std::optional<double> topInset;
        double appBarInset;
        double contentTopPadding;
    };
    // The bar inset is 72 plus the safe area (28 gives 100), and content starts 12 below it (112).
    // Bottom and form sheets use a flat 68 for both and drop the safe area, while side sheets and
    // pages behave like no sheet. A floating bar's 80 replaces the 72, giving 92 for content. A
    // top inset of 40 replaces the content padding alone, even in a sheet, and leaves the bar
    // inset as it was.
    const Case cases[] = {
        {"plain", 0, std::nullopt, std::nullopt, std::nullopt, 72, 84},
        {"safe-area top 28", 28, std::nullopt, std::nullopt, std::nullopt, 100, 112},
        {"bottom sheet", 28, SheetType::bottomSheet, std::nullopt, std::nullopt, 68, 68},
        {"form sheet", 0, SheetType::formSheet, std::nullopt, std::nullopt, 68, 68},
        {"side sheet", 0, SheetType::sideSheet, std::nullopt, std::nullopt, 72, 84},
        {"floating bar 80", 0, std::nullopt, 80.0, std::nullopt, 80, 92},
        {"top inset 40", 0, std::nullopt, std::nullopt, 40.0, 72, 40},
        {"top inset 40 in a sheet", 0, SheetType::bottomSheet, std::nullopt, 40.0, 68, 40},
        {"page", 0, SheetType::page, std::nullopt, std::nullopt, 72, 84},
    };
    for (const Case &c : cases) {
        Chain chain;
        chain.add<ViewMetrics>()->setPadding(QMarginsF(0, c.safeTop, 0, 0));
        // A scope is added only when the case names one, so an empty optional tests a lookup that
        // finds no scope, not a scope holding a default.
        if (c.sheet) {
            chain.add<SheetProvider>()->setType(static_cast<int>(*c.sheet));
        }
        if (c.floatingBar) {
            chain.add<FloatingBarScope>()->setValue(*c.floatingBar);
        }
        if (c.topInset) {
            chain.add<TopInsetScope>()->setValue(*c.topInset);
        }
        const QQuickItem *leaf = chain.makeLeaf();
        EXPECT_EQ(BuildContextExtension::appBarInset(leaf), c.appBarInset) << c.name;
        EXPECT_EQ(BuildContextExtension::contentTopPadding(leaf), c.contentTopPadding) << c.name;
        // Reads the same numbers through the attached object, which must agree with the static
        // functions. It is declared after the chain, so it is destroyed while its leaf still
        // exists.
        BuildContextAttached reader(chain.leaf);
        EXPECT_EQ(reader.appBarInset(), c.appBarInset) << c.name;
        EXPECT_EQ(reader.contentTopPadding(), c.contentTopPadding) << c.name;
        EXPECT_EQ(reader.isInCompactSheet(), isCompactSheet(c.sheet)) << c.name;
    }
}

TEST(InsetScopes, DefaultsWithoutScope)
{
    QQuickItem item;
    EXPECT_EQ(BottomInsetScope::of(&item), 0);
    // The top inset and the floating bar report an absent scope as nullopt, which a scope set to 0
    // would not, while the bottom inset simply falls back to 0.
    EXPECT_EQ(TopInsetScope::of(&item), std::nullopt);
    EXPECT_EQ(FloatingBarScope::of(&item), std::nullopt);
    EXPECT_FALSE(SheetProvider::of(&item).has_value());
    EXPECT_FALSE(SheetOverhangScope::fillsDetentOf(&item));
    EXPECT_EQ(enumToString(SheetType::bottomSheet), "SheetType.bottomSheet");
    EXPECT_EQ(ViewMetrics::of(&item), ViewMetricsData{});
}

TEST(Measure, ListRowHeight)
{
    // The row is the text height plus 20, but at least 56: 30 would give 50 and is raised to 56,
    // 36 lands exactly on 56, and 36.5 gives 56.5.
    const std::pair<double, double> cases[] = {{30, 56}, {36, 56}, {36.5, 56.5}, {40, 60}};
    for (const auto &[height, row] : cases) {
        EXPECT_EQ(listRowHeightFor(height), row) << height;
    }
    const Measure measure(1.0);
    EXPECT_EQ(measure.listRowHeight(), listRowHeightFor(measure.textHeight(AppTextStyle::body)));
    // Both calls above need a line height; a single entry shows that the row height uses the
    // cached body style.
    EXPECT_EQ(measure.lineHeightCacheCount(), 1);
}

TEST(Measure, CacheEmptiesWholeAtItsLimit)
{
    const Measure measure(1.0);
    // Each text is different, so every call adds an entry and the cache fills exactly to its limit
    // without being emptied.
    for (int i = 0; i < Measure::cacheLimit; ++i) {
        (void)measure.computeTextSize({QStringLiteral("text %1").arg(i)});
    }
    EXPECT_EQ(measure.sizeCacheCount(), Measure::cacheLimit);
    (void)measure.computeTextSize({QStringLiteral("one more")});
    // The new entry is stored after the clearing, which leaves 1 rather than 0 or the limit plus
    // one.
    EXPECT_EQ(measure.sizeCacheCount(), 1);
}

TEST(Measure, HitLaysNothingOut)
{
    const Measure measure(1.0);
    const MeasuredText title{QStringLiteral("Subscription"), AppTextStyle::body};
    const QSizeF size = measure.computeTextSize(title);
    (void)measure.computeTextIsOverflow(title, 50);
    // Size and overflow are laid out and cached separately, so one text costs two layouts here.
    // The width belongs to the overflow key: asking at 51 after 50 lays out a third time.
    EXPECT_EQ(measure.layoutCount(), 2);
    EXPECT_EQ(measure.computeTextSize(title), size);
    (void)measure.computeTextIsOverflow(title, 50);
    EXPECT_EQ(measure.layoutCount(), 2);
    (void)measure.computeTextIsOverflow(title, 51);
    EXPECT_EQ(measure.layoutCount(), 3);
}

TEST(Measure, TitleCutAtWidthOverflowsOneLine)
{
    const Measure measure(1.0);
    const MeasuredText title{QStringLiteral("A long title of a subscription that cannot fit"), AppTextStyle::body};
    EXPECT_TRUE(measure.computeTextIsOverflow(title, 100));
    EXPECT_FALSE(measure.computeTextIsOverflow(title, 1000));
    MeasuredText twoLines = title;
    // Zero lifts the line limit, so the same text wraps at width 100 instead of being cut.
    twoLines.maxLines = 0;
    EXPECT_FALSE(measure.computeTextIsOverflow(twoLines, 100));
    const QSizeF one = measure.computeTextSize(title);
    EXPECT_EQ(one.height(), measure.textHeight(AppTextStyle::body));
    EXPECT_GT(one.width(), 100);
    EXPECT_EQ(
        measure.computeTextSize({QStringLiteral("a\nb"), AppTextStyle::body, false, 2}).height(), 2 * one.height());
}

// The measure is only worth its cache while it agrees with the text the kit
// draws: the same font, fallbacks (Chinese glyphs too) and line height.
// Neither takes a locale of its own: Qt lays text out by its script.
TEST(Measure, AgreesWithTheKitsText)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Column {
    AppText { objectName: "body"; text: "Subscription settings" }
    AppText { objectName: "han"; text: "订阅设置与代理组" }
    AppText { objectName: "caption"; textStyle: AppTextStyle.Footnote; text: "Updated 3 minutes ago" }
}
)",
        QSize(400, 200));
    ASSERT_TRUE(scene.ok());
    const Measure measure(1.0);
    // Texts and styles must mirror the QML above. "body" and "han" set no textStyle there, so they
    // also pin body as the default of AppText.
    const std::pair<const char *, MeasuredText> cases[] = {
        {"body", {QStringLiteral("Subscription settings"), AppTextStyle::body}},
        {"han", {QStringLiteral("订阅设置与代理组"), AppTextStyle::body}},
        {"caption", {QStringLiteral("Updated 3 minutes ago"), AppTextStyle::footnote}},
    };
    for (const auto &[name, text] : cases) {
        QObject *shown = scene.find(QString::fromLatin1(name));
        ASSERT_NE(shown, nullptr) << name;
        const QSizeF size = measure.computeTextSize(text);
        EXPECT_NEAR(size.width(), shown->property("implicitWidth").toDouble(), 1) << name;
        EXPECT_NEAR(size.height(), shown->property("implicitHeight").toDouble(), 0.5) << name;
    }
}

TEST(MeasureScope, NewTextScaleGivesEmptyCaches)
{
    MeasureScope scope;
    auto *leaf = new QQuickItem(&scope);
    leaf->setParentItem(&scope);
    // Once the scale changes, this pointer is only compared by address and not read, so the test
    // does not need the old Measure to stay alive.
    Measure *first = &MeasureScope::of(leaf);
    (void)first->computeTextSize({QStringLiteral("Title")});
    (void)first->textHeight(AppTextStyle::body);
    EXPECT_GT(first->sizeCacheCount(), 0);
    scope.setTextScale(1.2);
    Measure &second = MeasureScope::of(leaf);
    EXPECT_NE(&second, first);
    EXPECT_EQ(second.textScale(), 1.2);
    EXPECT_EQ(second.sizeCacheCount(), 0);
    EXPECT_EQ(second.lineHeightCacheCount(), 0);
    EXPECT_NEAR(second.textHeight(AppTextStyle::body), 1.2 * Measure(1.0).textHeight(AppTextStyle::body), 1e-9);
    scope.setTextScale(3);
    // Scales above the upper limit are clamped: 3 becomes 1.4.
    EXPECT_EQ(MeasureScope::of(leaf).textScale(), 1.4);
}

// The unscoped item is a sibling of the MeasureScope, not a child, so it finds none above it. The
// page component is not instantiated at load, which leaves one item that can warn.
const QByteArray measuredPlaces = R"(
import QtQuick
import Tovrin.Ui
Item {
    id: root
    // A page as a route builds it: made away from the window, placed after.
    property Component page: Component {
        Item {
            property real lineHeight: MeasureScope.measure.textHeight(AppTextStyle.Body)
        }
    }
    component ShownWithoutScope: Item {
        property real lineHeight: MeasureScope.measure.textHeight(AppTextStyle.Body)
    }
    MeasureScope {
        objectName: "scope"
        anchors.fill: parent
        textScale: 1.2
    }
    ShownWithoutScope {
        objectName: "unscoped"
    }
}
)";

// Only an item shown in a window with no MeasureScope above it measures at
// scale 1 and says so; an item read while it is built away from the window
// measures at its scope's scale once placed, and says nothing.
TEST(MeasureScopeQml, AnItemBuiltAwayTakesItsScopeOnlyAnItemShownWithoutOneWarns)
{
    // Created before the scene so that it catches what is logged while the scene loads.
    test::QtWarnings warnings;
    QmlScene scene(measuredPlaces);
    ASSERT_TRUE(scene.ok());
    const double base = Measure(1.0).textHeight(AppTextStyle::body);
    QObject *unscoped = scene.find(QStringLiteral("unscoped"));
    ASSERT_NE(unscoped, nullptr);
    EXPECT_EQ(unscoped->property("lineHeight").toDouble(), base);
    const QStringList shown = warnings.lines();
    ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown.constFirst().startsWith(
        QStringLiteral("MeasureScope: an item measures text without a MeasureScope above it")))
        << shown.constFirst().toStdString();
    EXPECT_TRUE(shown.constFirst().contains(QStringLiteral("ShownWithoutScope"))) << shown.constFirst().toStdString();

    auto *page = qvariant_cast<QQmlComponent *>(scene.root()->property("page"));
    ASSERT_NE(page, nullptr);
    // The pointer keeps ownership: setParentItem below changes only the visual parent. Being
    // declared after the scene, the item is deleted before it.
    std::unique_ptr<QQuickItem> built(qobject_cast<QQuickItem *>(page->create()));
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->property("lineHeight").toDouble(), base);
    built->setParentItem(qobject_cast<QQuickItem *>(scene.find(QStringLiteral("scope"))));
    // Placing the item is enough to re-evaluate its binding; nothing else is touched between the
    // two reads.
    EXPECT_NEAR(built->property("lineHeight").toDouble(), 1.2 * base, 1e-9);
    EXPECT_EQ(warnings.lines(), shown);
}

// mobileRuns goes up whenever the reader's mobile value changes, while width2 follows the size of
// the same scope, so a test can tell the two aspects apart.
const QByteArray scopes = R"(
import QtQuick
import Tovrin.Ui
Item {
    id: root
    property int mobileRuns: 0
    property bool mobile: ViewScope.isMobile
    ViewScope {
        id: outer
        objectName: "outer"
        anchors.fill: parent
        size: Qt.size(400, 800)
        isMobile: true
        Item {
            id: reader
            objectName: "reader"
            property bool mobile: ViewScope.isMobile
            onMobileChanged: root.mobileRuns++
            property real width2: ViewScope.size.width
        }
    }
    ViewScope {
        id: other
        objectName: "other"
        isMobile: false
    }
    SheetProvider {
        type: SheetType.BottomSheet
        Item {
            objectName: "inSheet"
            property bool compact: BuildContextExtension.isInCompactSheet
            property real contentTop: BuildContextExtension.contentTopPadding
        }
    }
}
)";

TEST(ViewScopeQml, IsMobileBindingIgnoresSizeAndFollowsItsScope)
{
    QmlScene scene(scopes);
    ASSERT_TRUE(scene.ok());
    auto *outer = qobject_cast<ViewScope *>(scene.find(QStringLiteral("outer")));
    auto *reader = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("reader")));
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(reader, nullptr);
    const auto runs = [&] { return scene.root()->property("mobileRuns").toInt(); };
    EXPECT_TRUE(reader->property("mobile").toBool());
    // Loading may already have raised the counter, so the checks compare against this value
    // instead of 0.
    const int before = runs();
    outer->setSize(QSizeF(500, 900));
    // Proves that the new size reached the reader; without it, an unchanged counter could just
    // mean that nothing was delivered.
    EXPECT_EQ(reader->property("width2").toDouble(), 500);
    EXPECT_EQ(runs(), before);
    outer->setIsMobile(false);
    EXPECT_EQ(runs(), before + 1);
    outer->setIsMobile(true);
    EXPECT_EQ(runs(), before + 2);

    // The outer scope is back at mobile true here, so the false read next can only come from the
    // new parent's scope.
    reader->setParentItem(qobject_cast<QQuickItem *>(scene.find(QStringLiteral("other"))));
    EXPECT_FALSE(reader->property("mobile").toBool());
    EXPECT_FALSE(ViewScope::isMobileOf(reader, false));
    EXPECT_EQ(ViewScope::windowControlsOf(reader), QSizeF(0, 0));
}

TEST(ViewScopeQml, ContentUnderBottomSheetIsCompact)
{
    QmlScene scene(scopes);
    ASSERT_TRUE(scene.ok());
    QObject *inSheet = scene.find(QStringLiteral("inSheet"));
    ASSERT_NE(inSheet, nullptr);
    EXPECT_TRUE(inSheet->property("compact").toBool());
    // The same 68 as the bottom sheet row of the C++ table, here through a live QML binding.
    EXPECT_EQ(inSheet->property("contentTop").toDouble(), 68);
}

} // namespace
