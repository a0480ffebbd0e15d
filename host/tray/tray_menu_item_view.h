#pragma once

#include <QFont>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;

namespace tovrin {

/// @brief One row of the tray menu drawn by the host: checkmark, label,
/// detail text and submenu arrow, with its highlight.
class TrayMenuItemView : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString label;
        /// Never empty when present.
        std::optional<QString> detail;
        bool checked = false;
        bool enabled = true;
        bool hasSubmenu = false;

        bool operator==(const Content &) const = default;
    };

    /// The row sizes (points): the desktop menus' proportions before the
    /// larger rows of newer systems.
    struct Metrics {
        double rowHeight = 22;
        double checkmarkX = 9;
        double labelX = 21;
        double rightMargin = 14;
        double highlightInset = 5;
        double cornerRadius = 4;
        QFont font;

        /// The metrics of this system, made once.
        [[nodiscard]] static const Metrics &current();
    };

    /// The same font as the rows, with digits of one width.
    [[nodiscard]] static const QFont &detailFont();
    /// The theme's tick and arrow symbols; empty when the theme lacks them.
    [[nodiscard]] static const QIcon &checkmark();
    [[nodiscard]] static const QIcon &arrow();
    /// The widest a row asks to be, in points.
    static constexpr double maximumWidth = 320;

    /// The width of a row for `content`, in points, rounded up.
    [[nodiscard]] static double widthFor(const Content &content);
    /// Where a submenu of `size` opens for the row at `row` of the menu at
    /// `menu` (global rectangles): beside the menu, level with the row, on
    /// the right where it fits on `screen`, else on the left; moved up to
    /// stay on the screen, never over its menu.
    [[nodiscard]] static QPoint submenuPosition(QRect row, QRect menu, QSize size, QRect screen);

    /// `closeMenu` closes the whole menu, before a chosen row's action runs.
    TrayMenuItemView(Content content, QAction *action, std::function<void()> closeMenu, QWidget *parent = nullptr);

    [[nodiscard]] const Content &content() const { return content_; }
    /// Whether the row is its menu's current row (and enabled).
    [[nodiscard]] bool highlighted() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Content content_;
    QAction *action_;
    std::function<void()> closeMenu_;
};

} // namespace tovrin
