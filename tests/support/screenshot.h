#pragma once

// Screenshots of screens and kit items, for people to look at. Named
// `<area>/<page>[-<state>].<locale>[.<size>].png` (locale en or zh_CN;
// size mobile or desktop where both are taken), written under
// $TOVRIN_SCREENSHOTS, else under screenshots/ in the build folder. With
// TOVRIN_TEXT_FIT set, each shot of a Qt Quick window also gets
// `<name>.fit.txt` listing its cut or overflowing texts (see text_fit.h).

#include <QImage>
#include <QString>

namespace tovrin::test {

/// Writes `<name>.png`, making its folders; fails the test when it cannot.
void saveScreenshot(const QString &name, const QImage &image);

/// The folder screenshots go to.
[[nodiscard]] QString screenshotDir();

} // namespace tovrin::test
