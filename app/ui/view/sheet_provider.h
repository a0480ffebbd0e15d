#pragma once

#include "enum/enum_table.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

class ScopeFollower;

/// How content is shown: in the snap bottom sheet, the form sheet, the side
/// sheet, or as a page pushed in place of a sheet.
enum class SheetType { bottomSheet, formSheet, sideSheet, page };

template <> struct EnumInfo<SheetType> {
    using E = SheetType;
    static constexpr std::string_view typeName = "SheetType";
    static constexpr std::array table{
        TOVRIN_MEMBER(bottomSheet),
        TOVRIN_MEMBER(formSheet),
        TOVRIN_MEMBER(sideSheet),
        TOVRIN_MEMBER(page),
    };
};
static_assert(enumTableInOrder<SheetType>());

/// The sheet types for QML: `SheetType.BottomSheet` .. `SheetType.Page`.
namespace SheetTypeQml {
Q_NAMESPACE
QML_NAMED_ELEMENT(SheetType)
enum Value { BottomSheet, FormSheet, SideSheet, Page };
Q_ENUM_NS(Value)
} // namespace SheetTypeQml

/// Content in a bottom or form sheet is a compact sheet.
[[nodiscard]] constexpr bool isCompactSheet(std::optional<SheetType> type)
{
    return type == SheetType::bottomSheet || type == SheetType::formSheet;
}

/// @brief `SheetProvider.type` of an item: the nearest provider's type, or
/// undefined outside every sheet. Notifies only on change.
class SheetProviderAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QVariant type READ type NOTIFY typeChanged)

public:
    explicit SheetProviderAttached(QObject *attachee, QObject *parent = nullptr);

    [[nodiscard]] QVariant type() const { return type_ ? QVariant(static_cast<int>(*type_)) : QVariant(); }
    [[nodiscard]] std::optional<SheetType> read() const { return type_; }

signals:
    void typeChanged();

private:
    void update();

    ScopeFollower *follower_ = nullptr;
    std::optional<SheetType> type_;
};

/// @brief Tells the content below how it is shown.
class SheetProvider : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(tovrin::SheetProviderAttached)
    Q_PROPERTY(int type READ type WRITE setType NOTIFY typeChanged)

public:
    explicit SheetProvider(QQuickItem *parent = nullptr);

    [[nodiscard]] int type() const { return static_cast<int>(type_); }
    [[nodiscard]] SheetType sheetType() const { return type_; }
    void setType(int type);

    /// The nearest provider's type, or none.
    [[nodiscard]] static std::optional<SheetType> of(const QQuickItem *item);
    static SheetProviderAttached *qmlAttachedProperties(QObject *object);

signals:
    void typeChanged();

private:
    SheetType type_ = SheetType::bottomSheet;
};

/// @brief Hands a sheet's lift notifier to the content below (a snap sheet
/// sets it): an object with a `lift` property and its change signal, the
/// distance a footer rises while the sheet is dragged out. Its content could
/// also be asked to stretch to the detent; no sheet of this application does.
class SheetOverhangScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *overhang READ overhang WRITE setOverhang NOTIFY overhangChanged)

public:
    using QQuickItem::QQuickItem;
    [[nodiscard]] QObject *overhang() const { return overhang_; }
    void setOverhang(QObject *overhang);
    /// The nearest scope's notifier, or null.
    [[nodiscard]] static QObject *of(const QQuickItem *item);
    [[nodiscard]] static bool fillsDetentOf(const QQuickItem *) { return false; }

signals:
    void overhangChanged();

private:
    QPointer<QObject> overhang_;
};

/// Whether the item is a SheetOverhangScope (the readers' test).
[[nodiscard]] bool isSheetOverhangScope(const QQuickItem *item);

} // namespace tovrin
