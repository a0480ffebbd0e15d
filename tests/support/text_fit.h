#pragma once

// The text-fit check: what a person would see as cut or overflowing text in
// a Qt Quick scene. The service screens' bench asserts it; the screenshot
// helper runs it over every window it shoots when TOVRIN_TEXT_FIT is set.

#include <QImage>
#include <QQuickItem>
#include <QStringList>

namespace tovrin::test {

/// What fails the text-fit check under `root`, one line per fault: a
/// visible text that is cut (unless it carries `property bool
/// ellipsisAllowed: true`, for texts that are meant to end in an ellipsis),
/// an unwrapped text wider than its box, and an item that sticks out of the
/// window sideways outside a horizontal scroller (measured where a page
/// transition would leave it: the sideways moves of the items named
/// `pageSlide` do not count).
[[nodiscard]] QStringList textFitFaults(QQuickItem *root);

/// The shown vertical scrollers under `root` (and `root` itself) that have
/// no kit scroll bar, by object name (or class name): on a desktop every
/// vertical scrollable gets one. Sideways scrollers do not count.
[[nodiscard]] QStringList unbarredScrollers(QQuickItem *root);

/// The faults of every shown Qt Quick window whose grab has the image's
/// size (the window a screenshot was most likely taken of).
[[nodiscard]] QStringList textFitFaultsOfShot(const QImage &image);

} // namespace tovrin::test
