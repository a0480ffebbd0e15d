#pragma once

// Screenshots of the settings pages: a page rendered offscreen at 900 x 640
// through the real catalogue, in English and Simplified Chinese, written as
// `settings/<page>.<locale>.png`. The Chinese shot fails the test when it
// shows an English catalogue text (texts the two languages share, such as
// "DNS" or "IPv6", excepted). Every settings page adds itself here.

#include "qml_scene.h"

#include <QByteArray>
#include <QQuickItem>
#include <QString>
#include <QStringList>

#include <functional>

namespace tovrin::test {

/// The page shots' window size.
inline constexpr QSize kPageShotSize{900, 640};

/// Loads the catalogue in "en" or "zh_CN" (and registers `Tovrin.L10n` for
/// the scenes that read it).
void loadPageShotLocale(const QString &locale);

/// Every text an item tree shows: texts, field contents and hints of
/// visible items, popups included when `root` is the window's content.
[[nodiscard]] QStringList shownTextsOf(QQuickItem *root);

/// The English catalogue texts, or the fixed words of a parameterised one,
/// that occur in `texts` and differ from their Chinese.
[[nodiscard]] QStringList englishCatalogueTextsIn(const QStringList &texts);

/// Renders `qml` in both languages, runs `prepare` on each scene before the
/// shot, saves `settings/<name>.<locale>.png` and checks the Chinese one.
void takePageShots(const QString &name, const QByteArray &qml, const std::function<void(QmlScene &)> &prepare = {},
    QSize size = kPageShotSize);

} // namespace tovrin::test
