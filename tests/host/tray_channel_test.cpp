/*
 * Exercises the tray from channel request to drawn parts. The fixture registers the tray plugin
 * alone, with a switch for whether a tray host is present, and sends requests as the application
 * would. Those tests compare the replies with the state of the plugin's status item and menu, and
 * with the calls that come back when a menu item is chosen. The later tests need no channel: they
 * build the title, content and menu row views directly, or call their static helpers, and check
 * widths, baselines, order and submenu placement against worked formulas.
 */
#include "channel/binary_messenger.h"
#include "host/host_log.h"
#include "host/plugin_registry.h"
#include "host/tray/tray_plugin.h"
#include "support/channel_peer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QVariantMap>

#include <cmath>

namespace tovrin {
namespace {

using test::ChannelPeer;

// Gives a solid square as base64 text, the form in which a rep carries its bytes. The tests tell
// such images apart by size, so the colour does not matter.
QString pngBase64(int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

QVariantMap icon(const QVariantList &reps)
{
    return {{QStringLiteral("isTemplate"), true}, {QStringLiteral("reps"), reps}};
}

// The scale is 1.0 whatever the image's real size, so a 36-pixel rep taken as 2x below shows that
// the pixels decide and not this number.
QVariantMap rep(const QString &bytes)
{
    return {{QStringLiteral("scale"), 1.0}, {QStringLiteral("bytes"), bytes}};
}

QVariantMap item(const char *type, qlonglong id, const char *label)
{
    return {{QStringLiteral("type"), QString::fromLatin1(type)}, {QStringLiteral("id"), id},
        {QStringLiteral("label"), QString::fromLatin1(label)}};
}

// The tray channel as the application calls it, offscreen, with a tray host
// that is always there.
class TrayChannel : public ::testing::Test {
protected:
    TrayChannel()
    {
        setHostLogSink([this](const QString &line) { logged.append(line); });
        app.listen(QStringLiteral("tray"));
        // The callback reads trayHost each time it is asked, so a test can switch the tray host
        // off after the plugin is registered.
        TrayPlugin::registerWith(registry.registrarFor(QStringLiteral("TrayPlugin")), [this] { return trayHost; });
        plugin = TrayPlugin::lastRegistered();
    }
    // The sink captures this fixture, so it is cleared before the logged list goes away.
    ~TrayChannel() override { setHostLogSink(nullptr); }

    MethodResult call(const QString &method, const QVariant &arguments = {})
    {
        // No answer turns into an error that no test expects, so a lost reply fails the
        // comparison.
        return app.call(QStringLiteral("tray"), method, arguments).value_or(MethodResult::error(QStringLiteral("?")));
    }
    MethodResult show(const QVariantMap &arguments) { return call(QStringLiteral("show"), arguments); }

    MessengerLink link;
    ChannelPeer app{link.applicationSide()};
    PluginRegistry registry{link.hostSide(), nullptr};
    TrayPlugin *plugin = nullptr;
    bool trayHost = true;
    QStringList logged;
};

TEST_F(TrayChannel, ShowDefaults)
{
    const QVariantList menu = {item("action", 1024, "Quit")};
    ASSERT_EQ(show({{QStringLiteral("icon"), icon({rep(pngBase64(36))})},
                  {QStringLiteral("toolTip"), QStringLiteral("Tovrin VPN")}, {QStringLiteral("menu"), menu}}),
        MethodResult::success(true));
    // Kept to compare by address later: the same pointer means the menu was left alone, not
    // rebuilt with equal items.
    TrayMenu *first = plugin->menu();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(plugin->statusItem()->contentView().image().isMask());

    // This request carries a title alone, which shows what a missing key does: the tooltip is
    // emptied while the menu stays.
    ASSERT_EQ(show({{QStringLiteral("title"), QStringLiteral("a")}}), MethodResult::success(true));
    EXPECT_EQ(plugin->statusItem()->toolTip(), QString()) << "a missing tooltip empties it";
    EXPECT_EQ(plugin->statusItem()->contentView().titleView().lines(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(plugin->menu(), first) << "no menu keeps the earlier one";
    // There are two tooltips: the one sent, which is now empty, and the one on the inner status
    // item, which shows the title.
    EXPECT_EQ(plugin->statusItem()->statusItem().toolTip(), QStringLiteral("a")) << "the title shows in the tooltip";

    ASSERT_EQ(show({{QStringLiteral("menu"), QVariantMap{{QStringLiteral("type"), QStringLiteral("action")}}}}),
        MethodResult::success(true));
    EXPECT_EQ(plugin->menu(), first) << "a menu that is not a list keeps the earlier one";

    EXPECT_EQ(show({{QStringLiteral("icon"), icon({})}}), MethodResult::success(false)) << "no reps, no image";
    // The first rep has no character of the base64 alphabet and the second has no bytes at all, so
    // neither gives an image.
    EXPECT_EQ(show({{QStringLiteral("icon"), icon({rep(QStringLiteral("!!!!")), QVariantMap()})}}),
        MethodResult::success(false));
    EXPECT_EQ(call(QStringLiteral("show"), QVariantList{}), MethodResult::success(false));
}

// A fresh item whose icon yields nothing stays, with nothing else applied.
TEST_F(TrayChannel, NoImageAppliesNothingElse)
{
    EXPECT_EQ(show({{QStringLiteral("icon"), icon({rep(QStringLiteral("bm90IGFuIGltYWdl"))})},
                  {QStringLiteral("toolTip"), QStringLiteral("tip")}, {QStringLiteral("title"), QStringLiteral("t")},
                  {QStringLiteral("menu"), QVariantList{item("action", 1, "a")}}}),
        MethodResult::success(false));
    // The item exists although the reply was false. The tooltip, title and menu sent in the same
    // request must all be missing, so a bad icon stops the request before they are applied.
    ASSERT_NE(plugin->statusItem(), nullptr);
    EXPECT_EQ(plugin->statusItem()->toolTip(), QString());
    EXPECT_TRUE(plugin->statusItem()->contentView().titleView().lines().isEmpty());
    EXPECT_EQ(plugin->menu(), nullptr);
}

TEST_F(TrayChannel, RequestsBeforeShow)
{
    EXPECT_EQ(call(QStringLiteral("openMenu")), MethodResult::success(false));
    EXPECT_EQ(call(QStringLiteral("setTitle"), QVariantMap{{QStringLiteral("title"), QStringLiteral("x")}}),
        MethodResult::success(false));
    // Hiding what was never shown succeeds, while opening a menu or setting a title needs an item
    // and replies false.
    EXPECT_EQ(call(QStringLiteral("hide")), MethodResult::success(true));
    EXPECT_EQ(call(QStringLiteral("popUp")), MethodResult::notImplemented());
}

TEST_F(TrayChannel, WithoutATrayHostShowRepliesFalseAndLogsOnce)
{
    trayHost = false;
    EXPECT_EQ(show({{QStringLiteral("title"), QStringLiteral("a")}}), MethodResult::success(false));
    EXPECT_EQ(show({{QStringLiteral("title"), QStringLiteral("a")}}), MethodResult::success(false));
    // Two refused requests leave one line, so repeated calls do not fill the log.
    EXPECT_EQ(logged, QStringList{QStringLiteral("no system tray: the tray stays hidden")});
}

// Base64 skips characters outside its alphabet; a 36-pixel file is the 2x
// form of the default 18-point icon.
TEST_F(TrayChannel, MakeImageReadsRepsLeniently)
{
    QString broken = pngBase64(36);
    // A line break, a space and a star go into the middle of the text; the image must still decode
    // once they are skipped.
    broken.insert(10, QStringLiteral("\n *"));
    const std::optional<QIcon> image = TrayPlugin::makeImage(icon({rep(broken), rep(pngBase64(18))}));
    ASSERT_TRUE(image.has_value());
    // At a ratio of 2 the 18-point icon needs 18 x 2 = 36 pixels, which the first rep supplies; at
    // a ratio of 1 the 18-pixel rep is used as it is.
    EXPECT_EQ(image->pixmap(QSize(18, 18), 2.0).size(), QSize(36, 36));
    EXPECT_EQ(image->pixmap(QSize(18, 18), 2.0).deviceIndependentSize(), QSizeF(18, 18));
    EXPECT_EQ(image->pixmap(QSize(18, 18), 1.0).size(), QSize(18, 18));
    // A size in the request replaces the default of 18 points: 32 pixels over 16 points is a 2x
    // image, so it still measures 16 points.
    const std::optional<QIcon> sized = TrayPlugin::makeImage(
        {{QStringLiteral("size"), qlonglong(16)}, {QStringLiteral("reps"), QVariantList{rep(pngBase64(32))}}});
    ASSERT_TRUE(sized.has_value());
    EXPECT_EQ(sized->pixmap(QSize(16, 16), 2.0).deviceIndependentSize(), QSizeF(16, 16));
    // Without the isTemplate key the icon is an ordinary one, not a mask.
    EXPECT_FALSE(sized->isMask());
}

TEST_F(TrayChannel, MenuItemsKeepWhatWasSent)
{
    QVariantMap checkbox = item("checkbox", 1025, "System proxy");
    checkbox.insert(QStringLiteral("checked"), true);
    checkbox.insert(QStringLiteral("detail"), QStringLiteral("On"));
    QVariantMap plainChecked = item("action", 1026, "Not a checkbox");
    plainChecked.insert(QStringLiteral("checked"), true);
    // An item type the tray does not know is still shown as an ordinary item, here a disabled one.
    QVariantMap disabled = item("strange", 1027, "Disabled");
    disabled.insert(QStringLiteral("enabled"), false);
    disabled.insert(QStringLiteral("detail"), QString());
    QVariantMap submenu = item("submenu", 1028, "Mode");
    submenu.insert(
        QStringLiteral("items"), QVariantList{item("checkbox", 1029, "Rule"), item("action", 1030, "Global")});
    ASSERT_EQ(show({{QStringLiteral("menu"),
                  QVariantList{checkbox, plainChecked,
                      QVariantMap{{QStringLiteral("type"), QStringLiteral("separator")}}, disabled, submenu}}}),
        MethodResult::success(true));
    TrayMenu *menu = plugin->menu();
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_TRUE(actions.at(2)->isSeparator());
    EXPECT_EQ(actions.at(0)->data(), QVariant(qlonglong(1025)));
    EXPECT_EQ(actions.at(0)->text(), QStringLiteral("System proxy\tOn"));
    EXPECT_TRUE(actions.at(0)->isChecked());
    EXPECT_FALSE(actions.at(1)->isChecked()) << "checked counts on checkbox items only";
    EXPECT_FALSE(actions.at(3)->isEnabled());
    EXPECT_EQ(actions.at(3)->text(), QStringLiteral("Disabled")) << "an empty detail is no detail";
    ASSERT_NE(actions.at(4)->menu(), nullptr);

    const QList<TrayMenuItemView *> rows = menu->rows();
    // The separator is an action but has no row, so positions after it differ by one: action 3 is
    // row 2 and action 4 is row 3.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.at(0)->content(),
        (TrayMenuItemView::Content{QStringLiteral("System proxy"), QStringLiteral("On"), true, true, false}));
    EXPECT_EQ(rows.at(0)->accessibleName(), QStringLiteral("System proxy, On"));
    EXPECT_FALSE(rows.at(2)->content().enabled);
    EXPECT_TRUE(rows.at(3)->content().hasSubmenu);

    // A choice sends its id and ticks nothing; a submenu's own item sends its own.
    actions.at(0)->trigger();
    actions.at(4)->menu()->actions().at(1)->trigger();
    // Triggering the submenu's own entry must send nothing, which is why two calls are expected
    // after three triggers.
    actions.at(4)->trigger();
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return app.calls(QStringLiteral("tray")).size() == 2; }));
    // The wait above ends at the second call; settling gives an unwanted third one time to arrive
    // before the lists are compared.
    ChannelPeer::settle();
    EXPECT_EQ(app.calls(QStringLiteral("tray")),
        (QList<MethodCall>{{QStringLiteral("onMenuItemSelected"), QVariantMap{{QStringLiteral("id"), qlonglong(1025)}}},
            {QStringLiteral("onMenuItemSelected"), QVariantMap{{QStringLiteral("id"), qlonglong(1030)}}}}));
    // Triggering a checkable action in Qt normally flips its tick. It must stay as sent, because
    // the tick shows the application's state and changes with the next menu.
    EXPECT_TRUE(actions.at(0)->isChecked());
    EXPECT_EQ(call(QStringLiteral("openMenu")), MethodResult::success(true));
    // The menu opened by the request is closed again so that it does not stay up after the test.
    menu->closeAll();
}

// setTitle tells whether the space taken has changed, by showing, hiding or a new width, and not
// whether the text has. Going from a to b keeps the width at 42 and returns false.
TEST(TrayTitleView, LayoutTable)
{
    TrayTitleView view;
    EXPECT_TRUE(view.isHidden());
    EXPECT_EQ(view.titleWidth(), 42);

    EXPECT_TRUE(view.setTitle(QStringLiteral("a"))) << "showing the title is a change";
    EXPECT_EQ(view.titleWidth(), 42) << "a short line keeps 42";
    EXPECT_FALSE(view.setTitle(QStringLiteral("b")));

    // A trailing line break makes a second, empty line, but the width is still the minimum, so
    // this is no change.
    EXPECT_FALSE(view.setTitle(QStringLiteral("a\n")));
    EXPECT_EQ(view.lines(), (QStringList{QStringLiteral("a"), QString()}));

    const QString wide = QStringLiteral("1023.99 MB/s");
    EXPECT_TRUE(view.setTitle(QStringLiteral("1 KB/s\n") + wide));
    // The widest line sets the width, rounded up to a whole point.
    EXPECT_EQ(view.titleWidth(), std::ceil(QFontMetricsF(TrayTitleView::titleFont()).horizontalAdvance(wide)));

    const double cap = QFontMetricsF(TrayTitleView::titleFont()).capHeight();
    const QList<TrayTitleView::PlacedLine> placed = view.layout(22, std::nullopt);
    ASSERT_EQ(placed.size(), 2);
    // The two lines stand 9 points apart and are centred as a block in a height of 22. With a cap
    // height of 6.3 the block is 15.3 and the margin 3.35, so the first baseline is 9.65. Snapped
    // to half points that is 9.5, and the second line is at 18.5.
    const double first = std::round((cap + (22 - (cap + 9)) / 2) * 2) / 2;
    EXPECT_EQ(placed.at(0).baseline, first) << "snapped to half points without a window";
    EXPECT_EQ(placed.at(1).baseline, first + 9);
    EXPECT_EQ(placed.at(1).x, view.titleWidth() - QFontMetricsF(TrayTitleView::titleFont()).horizontalAdvance(wide))
        << "right-aligned against the rounded-up width";
    EXPECT_GT(placed.at(0).x, 0) << "right-aligned";
    // With a scale of 1.0 baselines go to whole points, so the 9.65 of the example above becomes
    // 10.
    EXPECT_EQ(view.layout(22, 1.0).at(0).baseline, std::round(cap + (22 - (cap + 9)) / 2));

    EXPECT_TRUE(view.setTitle(QString())) << "hiding is a change";
    EXPECT_TRUE(view.isHidden());
    EXPECT_TRUE(view.layout(22, std::nullopt).isEmpty());
}

// setImage reports a change of size, not of picture: the first image counts, the same size again
// does not, and going from 18 to 16 points does.
TEST(TrayContentView, ImageChangesAndPosition)
{
    TrayContentView view;
    QIcon image(QPixmap(18, 18));
    EXPECT_TRUE(view.setImage(image, QSize(18, 18), QStringLiteral("leading"))) << "the first image";
    EXPECT_FALSE(view.setImage(image, QSize(18, 18), QStringLiteral("leading"))) << "the same size again";
    EXPECT_TRUE(view.setImage(image, QSize(16, 16), QStringLiteral("leading")));
    using Part = TrayContentView::Part;
    view.applyPosition(QStringLiteral("trailing"));
    EXPECT_EQ(view.order(), (QList<Part>{Part::title, Part::image}));
    // A position other than trailing puts the image first, even straight after trailing was
    // applied.
    view.applyPosition(QStringLiteral("center"));
    EXPECT_EQ(view.order(), (QList<Part>{Part::image, Part::title}));
}

TEST(TrayMenuItemView, RowWidthTable)
{
    const auto &metrics = TrayMenuItemView::Metrics::current();
    EXPECT_EQ(metrics.rowHeight, 22);
    EXPECT_EQ(metrics.labelX, 21);
    const QFontMetricsF label(metrics.font);
    const QFontMetricsF detail(TrayMenuItemView::detailFont());
    // Used as a flag: 0 means there is no arrow image, and then the submenu width can be checked
    // below without knowing an arrow's own width.
    const double arrow = TrayMenuItemView::arrow().isNull() ? 0 : -1;
    // A row is 21 points, the label rounded up, then 14. A detail adds its own rounded width and
    // 20 more. A label of 25.3 gives 21 + 26 + 14 = 61, and with a detail of 23.6 it is 61 + 24 +
    // 20 = 105.
    const struct {
        TrayMenuItemView::Content content;
        double width;
    } cases[] = {
        {{QStringLiteral("Quit")}, 21 + std::ceil(label.horizontalAdvance(QStringLiteral("Quit"))) + 14},
        {{QStringLiteral("Mode"), QStringLiteral("Rule")},
            21 + std::ceil(label.horizontalAdvance(QStringLiteral("Mode"))) + 14
                + std::ceil(detail.horizontalAdvance(QStringLiteral("Rule"))) + 20},
    };
    for (const auto &row : cases) {
        EXPECT_EQ(TrayMenuItemView::widthFor(row.content), std::ceil(row.width)) << row.content.label.toStdString();
    }
    if (arrow == 0) {
        TrayMenuItemView::Content submenu{QStringLiteral("Mode")};
        submenu.hasSubmenu = true;
        // The Quit row's width is reused by swapping its label's width for that of Mode, which
        // leaves 21 + label + 14, and the arrow's gap of 6 is added.
        EXPECT_EQ(TrayMenuItemView::widthFor(submenu),
            std::ceil(cases[0].width - std::ceil(label.horizontalAdvance(QStringLiteral("Quit")))
                + std::ceil(label.horizontalAdvance(QStringLiteral("Mode"))) + 6))
            << "an empty arrow still keeps its gap";
    }
}

TEST(TrayMenuItemView, ASubmenuOpensBesideItsMenuNeverOverIt)
{
    const QRect screen(0, 0, 1280, 1024);
    const QSize size(200, 100);
    // On the right the submenu starts at 100 + 250 = 350, level with its row. At the screen's edge
    // 1280 + 200 would not fit, so it goes left to 1030 - 200 = 830. Near the bottom 990 + 100
    // passes 1024, so it moves up to 1024 - 100 = 924.
    const struct {
        const char *name;
        QRect menu;
        QRect row;
        QPoint expected;
    } cases[] = {
        {"room on the right", QRect(100, 30, 250, 300), QRect(100, 90, 250, 22), QPoint(350, 90)},
        // A tray at the top right: the menu at the screen's edge.
        {"no room on the right", QRect(1030, 30, 250, 300), QRect(1030, 90, 250, 22), QPoint(830, 90)},
        {"near the bottom", QRect(100, 800, 250, 220), QRect(100, 990, 250, 22), QPoint(350, 924)},
    };
    for (const auto &row : cases) {
        const QPoint at = TrayMenuItemView::submenuPosition(row.row, row.menu, size, screen);
        EXPECT_EQ(at, row.expected) << row.name;
        // A menu at 100 with width 250 covers pixels 100 to 349, so a submenu at 350 touches it
        // without overlapping.
        EXPECT_FALSE(QRect(at, size).intersects(row.menu)) << row.name;
        EXPECT_TRUE(screen.contains(QRect(at, size))) << row.name;
    }
}

} // namespace
} // namespace tovrin
