#include "host/tray/tray_menu_item_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

constexpr double kDetailGap = 20;
constexpr double kArrowGap = 6;

double symbolSize()
{
    return std::ceil(QFontMetricsF(TrayMenuItemView::Metrics::current().font).height() * 0.75);
}

// The symbol's own pixels take the colour; the rest stays clear.
void drawSymbol(QPainter &painter, const QIcon &symbol, double x, double rowHeight, const QColor &color)
{
    const double side = symbolSize();
    if (symbol.isNull()) {
        return;
    }
    const qreal scale = painter.device()->devicePixelRatioF();
    QPixmap tinted = symbol.pixmap(QSize(qRound(side), qRound(side)), scale);
    {
        QPainter tint(&tinted);
        tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        tint.fillRect(tinted.rect(), color);
    }
    const double y = std::round((rowHeight - side) / 2);
    painter.drawPixmap(QRectF(x, y, side, side), tinted, QRectF(tinted.rect()));
}

// Screen readers hear a row as a menu item named "label, detail", enabled
// as the application sent it.
class RowAccessible : public QAccessibleWidget {
public:
    explicit RowAccessible(TrayMenuItemView *row)
        : QAccessibleWidget(row, QAccessible::MenuItem, row->accessibleName())
    {
    }

    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.disabled = !static_cast<const TrayMenuItemView *>(widget())->content().enabled;
        return state;
    }
};

QAccessibleInterface *rowAccessibleFactory(const QString &, QObject *object)
{
    if (auto *row = qobject_cast<TrayMenuItemView *>(object)) {
        return new RowAccessible(row);
    }
    return nullptr;
}

} // namespace

const TrayMenuItemView::Metrics &TrayMenuItemView::Metrics::current()
{
    static const Metrics metrics = [] {
        Metrics made;
        made.font = QApplication::font("QMenu");
        return made;
    }();
    return metrics;
}

const QFont &TrayMenuItemView::detailFont()
{
    static const QFont font = [] {
        // Qt 6.4 cannot ask a font for tabular digits; the desktop's UI
        // fonts draw digits of one width already.
        QFont made = Metrics::current().font;
        made.setWeight(QFont::Normal);
        return made;
    }();
    return font;
}

namespace {

// A desktop without an icon theme of its own (a bare X session) still has
// the symbolic icons of Adwaita; the desktop's theme goes first where it
// has them.
QIcon themeIcon(const QString &name)
{
    static const bool fallback = [] {
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QStringLiteral("hicolor")) {
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        }
        return true;
    }();
    (void)fallback;
    return QIcon::fromTheme(name);
}

} // namespace

const QIcon &TrayMenuItemView::checkmark()
{
    static const QIcon icon = themeIcon(QStringLiteral("object-select-symbolic"));
    return icon;
}

const QIcon &TrayMenuItemView::arrow()
{
    static const QIcon icon = themeIcon(QStringLiteral("go-next-symbolic"));
    return icon;
}

double TrayMenuItemView::widthFor(const Content &content)
{
    const Metrics &metrics = Metrics::current();
    double width = metrics.labelX + std::ceil(QFontMetricsF(metrics.font).horizontalAdvance(content.label))
        + metrics.rightMargin;
    if (content.detail) {
        width += std::ceil(QFontMetricsF(detailFont()).horizontalAdvance(*content.detail)) + kDetailGap;
    }
    if (content.hasSubmenu) {
        width += (arrow().isNull() ? 0 : symbolSize()) + kArrowGap;
    }
    return std::ceil(width);
}

TrayMenuItemView::TrayMenuItemView(Content content, QAction *action, std::function<void()> closeMenu, QWidget *parent)
    : QWidget(parent)
    , content_(std::move(content))
    , action_(action)
    , closeMenu_(std::move(closeMenu))
{
    static const bool accessible = [] {
        QAccessible::installFactory(rowAccessibleFactory);
        return true;
    }();
    (void)accessible;
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setEnabled(true);
    setAccessibleName(content_.detail ? content_.label + QStringLiteral(", ") + *content_.detail : content_.label);
    // The row follows the menu's width; its own width only asks.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize TrayMenuItemView::sizeHint() const
{
    // Qt widens a menu to its widest row; a row past the bound is cut
    // instead, its label ending in an ellipsis.
    return {
        static_cast<int>(std::min(widthFor(content_), maximumWidth)), static_cast<int>(Metrics::current().rowHeight)};
}

QPoint TrayMenuItemView::submenuPosition(QRect row, QRect menu, QSize size, QRect screen)
{
    int x = menu.right() + 1;
    if (x + size.width() - 1 > screen.right() && menu.left() - size.width() >= screen.left()) {
        x = menu.left() - size.width();
    }
    int y = row.top();
    if (y + size.height() - 1 > screen.bottom()) {
        y = std::max(screen.top(), screen.bottom() - size.height() + 1);
    }
    return {x, y};
}

bool TrayMenuItemView::highlighted() const
{
    if (!content_.enabled) {
        return false;
    }
    // The menu's current row alone is lit: the pointer, the keys and an open
    // submenu all move that one row, so a row loses its highlight when
    // another takes it.
    const auto *menu = qobject_cast<const QMenu *>(parentWidget());
    return menu != nullptr && action_ != nullptr && menu->activeAction() == action_;
}

void TrayMenuItemView::paintEvent(QPaintEvent *)
{
    const Metrics &metrics = Metrics::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = this->width();
    const double height = this->height();
    const QPalette &colors = palette();
    const bool lit = highlighted();
    QColor text = colors.color(QPalette::WindowText);
    if (!content_.enabled) {
        // The tertiary label colour: the text colour at a quarter.
        text = colors.color(QPalette::Disabled, QPalette::WindowText);
        text.setAlphaF(0.5);
    } else if (lit) {
        QPainterPath highlight;
        highlight.addRoundedRect(QRectF(metrics.highlightInset, 0, width - 2 * metrics.highlightInset, height),
            metrics.cornerRadius, metrics.cornerRadius);
        painter.fillPath(highlight, colors.color(QPalette::Highlight));
        text = colors.color(QPalette::HighlightedText);
    }
    if (content_.checked) {
        drawSymbol(painter, checkmark(), metrics.checkmarkX, height, text);
    }
    double x = width - metrics.rightMargin;
    if (content_.hasSubmenu) {
        const double side = arrow().isNull() ? 0 : symbolSize();
        drawSymbol(painter, arrow(), x - side, height, text);
        x -= side + kArrowGap;
    }
    if (content_.detail) {
        QColor detailColor = text;
        if (content_.enabled && !lit) {
            detailColor = colors.color(QPalette::PlaceholderText);
        }
        const QFontMetricsF detailMetrics(detailFont());
        const double w = std::ceil(detailMetrics.horizontalAdvance(*content_.detail));
        const double h = std::ceil(detailMetrics.ascent() + detailMetrics.descent());
        painter.setFont(detailFont());
        painter.setPen(detailColor);
        painter.drawText(
            QRectF(x - w, (height - h) / 2, std::max(w, 0.0), h), Qt::AlignLeft | Qt::AlignVCenter, *content_.detail);
        x -= w + kDetailGap;
    }
    const QFontMetricsF labelMetrics(metrics.font);
    const double h = std::ceil(labelMetrics.ascent() + labelMetrics.descent());
    const double room = std::max(x - metrics.labelX, 0.0);
    painter.setFont(metrics.font);
    painter.setPen(text);
    painter.drawText(QRectF(metrics.labelX, (height - h) / 2, room, h), Qt::AlignLeft | Qt::AlignVCenter,
        labelMetrics.elidedText(content_.label, Qt::ElideRight, room));
}

void TrayMenuItemView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!content_.enabled || content_.hasSubmenu || action_ == nullptr) {
        return;
    }
    // The whole menu closes first, then the row's action runs.
    if (closeMenu_) {
        closeMenu_();
    }
    action_->trigger();
}

} // namespace tovrin
