#pragma once

#include "ui/typography/app_text_style.h"

#include <QFont>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

/// The type-ramp slots for QML: `AppTextStyle.Body`, in the ramp's order.
namespace AppTextStyleQml {
Q_NAMESPACE
QML_NAMED_ELEMENT(AppTextStyle)
enum Slot {
    Display,
    LargeTitle,
    Title1,
    PageTitle,
    Title2,
    Title3,
    Headline,
    Body,
    Callout,
    Subheadline,
    Footnote,
    Caption1,
    Caption2
};
Q_ENUM_NS(Slot)
} // namespace AppTextStyleQml

/// The slot of a QML slot number (body when out of range).
[[nodiscard]] AppTextStyle appTextStyleOf(int slot);

/// @brief The ramp for QML: `Typography.size(AppTextStyle.Body)`, the line
/// height in pixels, the weight; all unscaled (the kit's Text multiplies by
/// the environment's text scale).
class Typography : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static double size(int slot);
    /// The whole pixel size a slot is drawn at: fonts take whole pixels, and
    /// the kit's texts and its measured text round alike.
    Q_INVOKABLE static int pixelSize(int slot, double textScale = 1.0);
    Q_INVOKABLE static double leading(int slot);
    /// The weight to draw at: the slot's, raised where the application
    /// font's Han would otherwise draw lighter (`drawnFontWeight`).
    Q_INVOKABLE static int weight(int slot, bool emphasized = false);
};

/// The font of a slot at a text scale (the application font's families).
[[nodiscard]] QFont fontOf(AppTextStyle slot, double textScale = 1.0, bool emphasized = false);

/// @brief Emoji runs for QML: `EmojiRuns.of(text)` gives a list of
/// {text, emoji} to show each run in its own plain-text item.
class EmojiRuns : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static QVariantList of(const QString &text);
};

} // namespace tovrin
