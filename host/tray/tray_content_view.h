#pragma once

#include "host/tray/tray_title_view.h"

#include <QIcon>
#include <QSize>

namespace tovrin {

/// @brief What the status item shows: the icon and the title, side by side
/// in the order the position asks for.
class TrayContentView {
public:
    enum class Part { image, title };

    /// Shows `image` (of `size` points); true when the layout changed: a new
    /// size, or the first image.
    bool setImage(const QIcon &image, QSize size, const QString &position);
    /// "trailing" puts the title before the image; any other text the image
    /// first.
    void applyPosition(const QString &position);

    [[nodiscard]] const QIcon &image() const { return image_; }
    [[nodiscard]] bool imageHidden() const { return imageHidden_; }
    [[nodiscard]] const QList<Part> &order() const { return order_; }
    [[nodiscard]] TrayTitleView &titleView() { return titleView_; }
    [[nodiscard]] const TrayTitleView &titleView() const { return titleView_; }

private:
    QIcon image_;
    QSize imageSize_;
    bool imageHidden_ = true;
    QList<Part> order_ = {Part::image, Part::title};
    TrayTitleView titleView_;
};

} // namespace tovrin
