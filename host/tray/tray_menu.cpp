/*
 * Builds a menu tree from a list of maps and reports the chosen row's id. Each map becomes a
 * separator or a widget action with its own row view, and a submenu entry builds another menu of
 * the same type as a child of this one. All levels share the selection callback and a pointer to
 * the top menu, through which a row can close the whole tree.
 */
#include "host/tray/tray_menu.h"

#include <QScreen>
#include <QVariantMap>
#include <QWidgetAction>

namespace tovrin {

namespace {

// Text of any other type counts as missing and gives an empty string, not a converted one.
QString itemText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

TrayMenu::TrayMenu(const QVariantList &items, OnSelect onSelect, std::function<void()> onClose, QWidget *parent)
    : QMenu(parent)
    , onSelect_(std::move(onSelect))
    , root_(this)
{
    // The parent has already resolved its own root, so at the third level this still points at the
    // top menu.
    if (auto *above = qobject_cast<TrayMenu *>(parent)) {
        root_ = above->root_;
    }
    if (onClose) {
        connect(this, &QMenu::aboutToHide, this, std::move(onClose));
    }
    for (const QVariant &item : items) {
        addItem(item.toMap());
    }
}

void TrayMenu::addItem(const QVariantMap &item)
{
    const QString type = itemText(item.value(QStringLiteral("type")));
    if (type == QStringLiteral("separator")) {
        addSeparator();
        return;
    }
    const QVariant id = item.value(QStringLiteral("id"));
    // An id that is not an integer becomes 0, and 0 is then what the selection callback receives.
    const qint64 tag = id.typeId() == QMetaType::LongLong || id.typeId() == QMetaType::Int ? id.toLongLong() : 0;
    const QVariant checked = item.value(QStringLiteral("checked"));
    const QVariant enabled = item.value(QStringLiteral("enabled"));
    TrayMenuItemView::Content content;
    content.label = itemText(item.value(QStringLiteral("label")));
    // Only an explicit false disables a row; a missing or mistyped value leaves it enabled.
    content.enabled = !(enabled.typeId() == QMetaType::Bool && !enabled.toBool());
    content.checked = type == QStringLiteral("checkbox") && checked.typeId() == QMetaType::Bool && checked.toBool();
    content.hasSubmenu = type == QStringLiteral("submenu");
    if (const QString detail = itemText(item.value(QStringLiteral("detail"))); !detail.isEmpty()) {
        content.detail = detail;
    }

    auto *action = new QWidgetAction(this);
    // What a panel that draws the menu itself shows of the row.
    action->setText(content.detail ? content.label + QLatin1Char('\t') + *content.detail : content.label);
    // The tag travels with the action and is read back when it is triggered.
    action->setData(tag);
    action->setEnabled(content.enabled);
    if (type == QStringLiteral("checkbox")) {
        action->setCheckable(true);
        action->setChecked(content.checked);
    }
    TrayMenu *root = root_;
    // Closing starts at the root, since closing this menu alone could leave the menus above it
    // open.
    action->setDefaultWidget(new TrayMenuItemView(content, action, [root] { root->closeAll(); }));
    if (content.hasSubmenu) {
        const QVariant children = item.value(QStringLiteral("items"));
        // No close callback is passed down, so a submenu that hides does not report the whole menu
        // as closed. A list that is missing or of another type gives an empty submenu.
        auto *submenu = new TrayMenu(
            children.typeId() == QMetaType::QVariantList ? children.toList() : QVariantList(), onSelect_, {}, this);
        action->setMenu(submenu);
    } else {
        // Qt flips a checkable action before it emits triggered: a row sent as unchecked arrives
        // here checked, and is set back to unchecked before the id is reported.
        const bool checkedAsSent = content.checked;
        connect(action, &QAction::triggered, this, [this, action, checkedAsSent] {
            // A choice ticks nothing by itself: the application sends the new state.
            action->setChecked(checkedAsSent);
            if (onSelect_) {
                onSelect_(action->data().toLongLong());
            }
        });
    }
    addAction(action);
}

QList<TrayMenuItemView *> TrayMenu::rows() const
{
    QList<TrayMenuItemView *> out;
    for (QAction *action : actions()) {
        // Separators are plain actions and are skipped. The cast below relies on addItem giving
        // each widget action a TrayMenuItemView.
        if (auto *widget = qobject_cast<QWidgetAction *>(action)) {
            out.append(static_cast<TrayMenuItemView *>(widget->defaultWidget()));
        }
    }
    return out;
}

void TrayMenu::showEvent(QShowEvent *event)
{
    QMenu::showEvent(event);
    // Placed before its window maps: level with its row and beside the menu
    // (never over it), whatever offsets the style gives Qt's own placing.
    auto *above = qobject_cast<TrayMenu *>(parentWidget());
    // The top menu has no TrayMenu as parent and keeps the place it was given.
    if (above == nullptr) {
        return;
    }
    for (QAction *action : above->actions()) {
        auto *widget = qobject_cast<QWidgetAction *>(action);
        if (widget == nullptr || action->menu() != this || widget->defaultWidget() == nullptr) {
            continue;
        }
        const QWidget *row = widget->defaultWidget();
        const QRect rowRect(row->mapToGlobal(QPoint(0, 0)), row->size());
        const QRect menuRect(above->mapToGlobal(QPoint(0, 0)), above->size());
        const QScreen *screen = above->screen();
        // Without a screen, a square of 1048576 units from the row's corner serves as the area.
        const QRect area
            = screen != nullptr ? screen->availableGeometry() : QRect(rowRect.topLeft(), QSize(1 << 20, 1 << 20));
        move(TrayMenuItemView::submenuPosition(rowRect, menuRect, size(), area));
        return;
    }
}

void TrayMenu::closeAll()
{
    // Goes depth first, so the deepest submenus close before the menus that hold them.
    for (QAction *action : actions()) {
        if (auto *submenu = qobject_cast<TrayMenu *>(action->menu())) {
            submenu->closeAll();
        }
    }
    close();
}

} // namespace tovrin
