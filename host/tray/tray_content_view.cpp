/*
 * Keeps the icon, its size and the order of icon and title, and tells the caller when a new image
 * changes the layout.
 */
#include "host/tray/tray_content_view.h"

namespace tovrin {

bool TrayContentView::setImage(const QIcon &image, QSize size, const QString &position)
{
    const bool wasHidden = imageHidden_;
    const QSize oldSize = imageSize_;
    image_ = image;
    imageSize_ = size;
    imageHidden_ = false;
    applyPosition(position);
    // Another icon of the same size gives false, and so does a change of order alone.
    return size != oldSize || wasHidden != imageHidden_;
}

void TrayContentView::applyPosition(const QString &position)
{
    const QList<Part> desired = position == QStringLiteral("trailing") ? QList<Part>{Part::title, Part::image}
                                                                       : QList<Part>{Part::image, Part::title};
    if (order_ != desired) {
        order_ = desired;
    }
}

} // namespace tovrin
