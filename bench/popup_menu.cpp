#include "frame_clock.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/navigator/navigator.h"
#include "ui/popup/common_popup_menu.h"
#include "ui/popup/common_popup_route.h"
#include "ui/popup/popup_menu_card.h"
#include "ui/popup/popup_menu_levels.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)

// Run as
//   QSG_RENDER_LOOP=basic xvfb-run -a -s "-screen 0 1280x1024x24" build/dev/bin/bench_popup_menu
// Goals: one frame's presentation of three levels (the pure part and the
// card setters) under 20 µs; the mean frame of a sub-menu's unfold at most
// 1.3 times the open menu at rest (vs_rest: against the open menu at rest
// drawn between the unfolds of the same run).
// Measured on one core under llvmpipe, the other cores nearly idle: the
// presentation 0.9-1.6 µs; the unfold 1.21-1.34 times the open menu at rest
// over nine runs (mean 1.29, five of them above 1.3), down from 1.53-1.68
// before the cards' frames were made cheaper
// (one trimmed shadow image, opaque fills drawn unblended, short cuts in
// the outlines, one clip for a level's rows, no stencil in the spring's
// tail). The unfolded menu held still costs about 1.15 times the menu at
// rest: a second card's shadow ring, fill, rows and the dim laid over the
// first are shaded pixel by pixel by the software rasteriser; the unfold
// adds the outline's stencil while the card grows.

using namespace tovrin;

namespace {

QList<CommonPopupMenuItem> popupMenuBenchTree()
{
    CommonPopupMenuItem leaf{QStringLiteral("Entry"), nullptr, [] {}, false, false, {}};
    CommonPopupMenuItem inner{QStringLiteral("Inner"), nullptr, {}, false, false, {leaf, leaf, leaf}};
    CommonPopupMenuItem outer{QStringLiteral("Outer"), nullptr, {}, false, false, {leaf, inner, leaf}};
    return {leaf, outer, leaf, leaf};
}

} // namespace

// Three levels (two sub-menus open) presented at a new unfold value each
// frame, with their looks set on three cards.
static void BM_PopupMenuLevelPresentation(benchmark::State &state)
{
    const QList<CommonPopupMenuItem> root = popupMenuBenchTree();
    const std::vector<PopupMenuLevel> levels = resolvePopupMenuLevels(root, {{1, 52, 44, 200}, {1, 104, 44, 224}});
    PopupMenuLookInputs inputs;
    inputs.scheme = seededColorScheme(Brightness::light, QColor(0x3b, 0x6e, 0xd8));
    std::vector<std::unique_ptr<PopupMenuCard>> cards;
    for (int i = 0; i < 3; ++i) {
        cards.push_back(std::make_unique<PopupMenuCard>());
        cards.back()->setSize(QSizeF(240, 300));
    }
    int frame = 0;
    for (auto _ : state) {
        const double unfold = (frame++ % 60) / 50.0;
        for (int i = 0; i < 3; ++i) {
            const PopupMenuLevelLook look = presentPopupMenuLevel(levels, i, unfold, inputs);
            applyPopupMenuLevelLook(cards[std::size_t(i)].get(), look);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PopupMenuLevelPresentation)->Unit(benchmark::kMicrosecond);

namespace {

const QByteArray popupMenuBenchScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    width: 400
    height: 800
    property alias menu: menu
    Navigator {
        objectName: "nav"
        anchors.fill: parent
        initialPage: Component {
            Rectangle {
                color: "white"
                Column {
                    width: parent.width
                    Repeater {
                        model: 40
                        delegate: ListTile { width: parent.width; title: "Row " + (index + 1); subtitle: "Subtitle" }
                    }
                }
            }
        }
    }
    Component {
        id: menu
        CommonPopupMenu {
            items: [
                {label: "Copy", onPressed: () => {}},
                {label: "Share", children: [
                    {label: "Mail", onPressed: () => {}},
                    {label: "Messages", onPressed: () => {}},
                    {label: "Notes", onPressed: () => {}},
                    {label: "More", onPressed: () => {}}
                ]},
                {label: "Rename", onPressed: () => {}},
                {label: "Move", onPressed: () => {}},
                {label: "Duplicate", onPressed: () => {}},
                {label: "Delete", destructive: true, onPressed: () => {}}
            ]
        }
    }
}
)";

struct PopupMenuBenchScene {
    PopupMenuBenchScene()
    {
        bench::showScene(view, popupMenuBenchScene, QStringLiteral("MenuScene.qml"), QSize(400, 800));
        navigator = view.rootObject()->findChild<Navigator *>(QStringLiteral("nav"));
        bench::spin([this] { return view.isExposed(); });
        auto *c = qvariant_cast<QQmlComponent *>(view.rootObject()->property("menu"));
        auto builder = [c](QQuickItem *parent) -> QQuickItem * {
            auto *item = qobject_cast<QQuickItem *>(c->beginCreate(c->creationContext()));
            QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
            item->setParent(parent);
            item->setParentItem(parent);
            c->completeCreate();
            return item;
        };
        route = showPopup(navigator,
            new CommonPopupRoute([] { return std::optional(QRectF(200, 300, 160, 44)); }, QStringLiteral("Dismiss"),
                builder, PopupPlacement::overAnchorEnd));
        bench::spin([this] { return route && route->animation()->status() == AnimationStatus::completed; });
        menu = route->content()->property("menuState").value<CommonPopupMenuState *>();
    }
    /// The row of the root level with this index.
    [[nodiscard]] QQuickItem *rootRow(int index) const
    {
        std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
            if (const MenuRowAttached *meta = MenuRow::of(item)) {
                return meta->index() == index ? item : nullptr;
            }
            for (QQuickItem *child : item->childItems()) {
                if (QQuickItem *found = find(child)) {
                    return found;
                }
            }
            return nullptr;
        };
        return find(menu->cardOf(0));
    }
    QQuickView view;
    Navigator *navigator = nullptr;
    QPointer<CommonPopupRoute> route;
    CommonPopupMenuState *menu = nullptr;
};

} // namespace

// A sub-menu unfolding, frame by frame; folded again between runs (not timed).
static void BM_PopupMenuUnfoldFrames(benchmark::State &state)
{
    PopupMenuBenchScene s;
    bench::FrameClock clock(s.view);
    clock.on = false;
    std::vector<double> rest;
    for (auto _ : state) {
        s.menu->push(s.rootRow(1), 1);
        clock.on = true;
        bench::spin([&] { return !s.menu->unfold()->isRunning(); });
        clock.on = false;
        s.menu->pop();
        bench::spin([&] { return s.menu->levelCount() == 1; });
        bench::drawRestFramesInto(s.view, rest, 10);
    }
    bench::report(state, clock.frames);
    bench::reportAgainstRest(state, clock.frames, rest);
}
BENCHMARK(BM_PopupMenuUnfoldFrames)->Unit(benchmark::kMillisecond)->Iterations(10);

// The open menu at rest, redrawn.
static void BM_PopupMenuRestFrames(benchmark::State &state)
{
    PopupMenuBenchScene s;
    bench::measureRestFrames(state, s.view);
}
BENCHMARK(BM_PopupMenuRestFrames)->Unit(benchmark::kMillisecond)->Iterations(100);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
