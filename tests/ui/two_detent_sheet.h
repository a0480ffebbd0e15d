/*
 * Provides a sheet model whose movement is plain arithmetic, with no animation, so scroll tests
 * can predict each height. Drags, releases and settles all end in setHeight, which stores the
 * height, tracks the peak and emits the signals. Releases and settle requests are also logged in
 * public lists for a test to inspect.
 */
#pragma once

#include "ui/scroll/sheet_scroll.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace tovrin::test {

// A sheet resting on a lower detent of 450 and an upper one of 720, that
// follows drags between them and jumps to the nearest detent when let go.
// Movement below the lower detent would slide the sheet out; it is counted
// in `slid`.
class TwoDetentSheet : public SheetScrollModel {
    Q_OBJECT
    Q_PROPERTY(double height READ height NOTIFY heightChanged)

public:
    static constexpr double lower = 450;
    static constexpr double upper = 720;

    using SheetScrollModel::SheetScrollModel;

    [[nodiscard]] double height() const { return height_; }
    // Returns the part of delta the sheet consumed. Going up from 700 by 50 it takes 20 and leaves
    // 30 to the caller. Going down it consumes everything: from 500 by -80 it moves 50 to the
    // lower detent, adds -30 to slid and returns -80.
    double dragBy(double delta) override
    {
        dragging_ = true;
        double h = std::clamp(height_, lower, upper);
        double rest = delta;
        if (delta < 0) {
            const double e = std::max(delta, std::min(lower - h, 0.0));
            h += e;
            slid += delta - e;
            rest = 0;
        } else {
            const double e = std::min(delta, std::max(upper - h, 0.0));
            h += e;
            rest = delta - e;
        }
        setHeight(h);
        return delta - rest;
    }
    // The velocity is logged even when no drag is under way, but only a drag moves the sheet. From
    // 600 at -200 the projection is 580.2, nearer to 450 than to 720; a tie at 585 also goes to
    // the lower detent.
    void dragEnd(double velocity) override
    {
        ends.append(velocity);
        if (!dragging_) {
            return;
        }
        dragging_ = false;
        const double projected = height_ + velocity * 0.099;
        setHeight(std::abs(projected - lower) <= std::abs(projected - upper) ? lower : upper);
    }
    void settleTowards(double direction) override
    {
        settles.append(direction);
        if (direction > 0) {
            setHeight(upper);
        } else {
            setHeight(lower);
        }
    }
    [[nodiscard]] bool isOpen() const override { return height_ >= upper; }
    [[nodiscard]] bool settling() const override { return settling_; }
    // The flag changes only through this call; settleTowards jumps straight to its detent without
    // setting it.
    void setSettling(bool settling)
    {
        settling_ = settling;
        emit settlingChanged();
    }
    void setHeight(double height)
    {
        // Openness is derived from the height, so it must be read before the assignment to detect
        // a crossing of the upper detent.
        const bool wasOpen = isOpen();
        height_ = height;
        highest = std::max(highest, height);
        emit heightChanged();
        if (wasOpen != isOpen()) {
            emit openChanged();
        }
    }

    QList<double> ends;
    QList<double> settles;
    double slid = 0;
    double highest = 0;

signals:
    void heightChanged();

private:
    double height_ = lower;
    bool dragging_ = false;
    bool settling_ = false;
};

} // namespace tovrin::test
