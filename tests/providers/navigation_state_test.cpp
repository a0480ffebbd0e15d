/*
 * Checks which navigation items, page label and top offset the providers settle on for a given
 * window size, chosen label and version number. withNavigation seeds the base state and then
 * overrides the version, the view size and the navigation source, and a ProviderContainer built
 * from that list computes the derived providers on read. Where a table test needs a container it
 * builds a new one for each row, so nothing cached for one width reaches the next. Later changes
 * go through a notifier, which shows that the derived values follow their inputs.
 */
#include "providers/app.h"
#include "providers/fakes/navigation_fake.h"
#include "providers/state/navigation.h"
#include "state_fixture.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;
using namespace tovrin::test;

namespace {

// Sets just the label and the modes; the other fields of the item keep their defaults, so a test
// must not rely on them.
NavigationItem navItem(PageLabel label, QList<NavigationItemMode> modes)
{
    NavigationItem navigationItem;
    navigationItem.label = label;
    navigationItem.modes = std::move(modes);
    return navigationItem;
}

// The default view size is Qt's invalid size, -1 by -1, so a test whose result depends on the
// width has to pass a size or set one later.
std::vector<BuildOverride> withNavigation(
    std::shared_ptr<const Navigation> navigation, std::int64_t version = 14, QSizeF viewSize = {})
{
    SeededState seeded;
    seeded.groups = {group("Proxy", {"a"})};
    std::vector<BuildOverride> overrides = seeded.overrides();
    overrides.push_back(versionProvider.overrideWithBuild(version));
    overrides.push_back(viewSizeProvider.overrideWithBuild(viewSize));
    overrides.push_back(navigationProvider.overrideWithBuild(std::move(navigation)));
    return overrides;
}

QList<PageLabel> labelsOf(const NavigationItemsState &state)
{
    QList<PageLabel> result;
    for (const NavigationItem &navigationItem : state.value) {
        result.append(navigationItem.label);
    }
    return result;
}

TEST(NavigationItems, TheLayoutModeSwitchesAbove600)
{
    auto navigation = std::make_shared<const FixedNavigation>(QList<NavigationItem>{
        navItem(PageLabel::home, {NavigationItemMode::mobile, NavigationItemMode::desktop}),
        navItem(PageLabel::servers, {NavigationItemMode::desktop}),
        navItem(PageLabel::store, {NavigationItemMode::mobile}),
    });
    struct Case {
        double width;
        QList<PageLabel> want;
    };
    // The home item has both modes, so the second label is what tells the layouts apart. Width 600
    // still counts as mobile, 601 is the first desktop width, and 0 is treated as mobile too.
    const Case cases[] = {
        {600, {PageLabel::home, PageLabel::store}},
        {601, {PageLabel::home, PageLabel::servers}},
        {0, {PageLabel::home, PageLabel::store}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        ProviderContainer container(withNavigation(navigation));
        container.notifier(viewSizeProvider).set(QSizeF(c.width, 500));
        EXPECT_EQ(labelsOf(container.read(currentNavigationItemsStateProvider)), c.want);
    }
}

TEST(NavigationItems, AskedAgainWhenTheStartUpFinishes)
{
    auto navigation = std::make_shared<const FixedNavigation>(fourNavigationItems());
    ProviderContainer container(withNavigation(navigation));
    Watched items(container, navigationItemsStateProvider);
    EXPECT_EQ(labelsOf(*items.last),
        (QList<PageLabel>{PageLabel::home, PageLabel::servers, PageLabel::store, PageLabel::account}));
    // The count is taken after the first read and compared relatively, so the test does not depend
    // on how often start-up itself asks.
    const int calls = navigation->calls;
    container.notifier(initProvider).set(true);
    EXPECT_EQ(navigation->calls, calls + 1);
    container.notifier(sortNumProvider).add(); // unrelated
    EXPECT_EQ(navigation->calls, calls + 1);
}

TEST(ShownPageLabel, FallsBackToTheFirstItem)
{
    const QList<NavigationItem> four = fourNavigationItems();
    struct Case {
        PageLabel label;
        QList<NavigationItem> items;
        PageLabel want;
    };
    // Dashboard is not among the four items, so the first one, home, is shown; store is listed and
    // stays. With an empty list there is nothing to fall back to, and the label comes back
    // unchanged.
    const Case cases[] = {
        {PageLabel::dashboard, four, PageLabel::home},
        {PageLabel::store, four, PageLabel::store},
        {PageLabel::proxies, {}, PageLabel::proxies},
        {PageLabel::home, {navItem(PageLabel::account, {NavigationItemMode::mobile})}, PageLabel::account},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(shownPageLabelOf(c.label, c.items), c.want);
    }

    // The start value of the page label is dashboard.
    ProviderContainer container(withNavigation(std::make_shared<const FixedNavigation>(four)));
    EXPECT_EQ(container.read(shownPageLabelProvider), PageLabel::home);
    container.notifier(currentPageLabelProvider).set(PageLabel::account);
    EXPECT_EQ(container.read(shownPageLabelProvider), PageLabel::account);
}

TEST(OverlayTopOffset, AddsTheWindowHeaderInTheMobileLayoutAfterVersion10)
{
    struct Case {
        std::int64_t version;
        double width;
        double want;
    };
    // The two results differ by 28, the header's share: 72 + 28 = 100. It is added just when the
    // version is above 10 and the width at most 600, which the 11 and 600 row pins at both
    // borders.
    const Case cases[] = {
        {10, 500, 72},
        {10, 1200, 72},
        {14, 500, 100},
        {14, 700, 72}, // laptop
        {14, 1200, 72},
        {11, 600, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("version %1, width %2").arg(c.version).arg(c.width).toStdString());
        ProviderContainer container(
            withNavigation(std::make_shared<const NoNavigation>(), c.version, QSizeF(c.width, 800)));
        EXPECT_EQ(container.read(overlayTopOffsetProvider), c.want);
    }
}

} // namespace
