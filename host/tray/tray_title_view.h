#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace tovrin {

/// @brief The title beside the tray icon: short right-aligned lines in a
/// small font, at least 42 points wide.
///
/// It is laid out and painted here into an image, so the tests and every
/// place that shows the title (the tooltip, where a panel shows no text)
/// share one layout.
class TrayTitleView {
public:
    static constexpr double minimumWidth = 42;
    static constexpr double lineSpacing = 9;

    /// One line placed in the view: right-aligned, at its baseline.
    struct PlacedLine {
        QString text;
        double x = 0;
        double baseline = 0;

        bool operator==(const PlacedLine &) const = default;
    };

    /// The 8.75-point system font, made once.
    [[nodiscard]] static const QFont &titleFont();

    /// Replaces the title; true when the layout changed (the width, or
    /// whether the view shows at all).
    bool setTitle(const QString &text);

    [[nodiscard]] const QStringList &lines() const { return lines_; }
    [[nodiscard]] double titleWidth() const { return titleWidth_; }
    [[nodiscard]] bool isHidden() const { return lines_.isEmpty(); }

    /// The lines placed in a view `height` points high; `windowScale` is the
    /// scale of the view's window, none without one (then 2).
    [[nodiscard]] QList<PlacedLine> layout(double height, std::optional<double> windowScale) const;
    /// The title painted at `scale` into an image `height` points high.
    [[nodiscard]] QImage render(double height, double scale, const QColor &color) const;

private:
    QStringList lines_;
    double titleWidth_ = minimumWidth;
};

} // namespace tovrin
