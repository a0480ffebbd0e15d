#pragma once

// The items that place a snap sheet and measure its content: the viewport
// negotiates the sheet's height with the model at each layout and moves the
// sheet for the route's presentation and for a sheet stacked above it; the
// content item lays out what the sheet shows and tells the model its height.

#include "ui/navigator/animation_controller.h"
#include "ui/sheet/sheet_model.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace tovrin {

class SheetViewport;

/// @brief The sheet's place on the screen, applied to its painting and its
/// input alike: it rises from the bottom with the presentation and, under
/// a covering sheet, shrinks about its top centre and rises by 14.
class SheetTransform : public QQuickTransform {
    Q_OBJECT

public:
    explicit SheetTransform(SheetViewport *viewport);
    void applyTo(QMatrix4x4 *matrix) const override;
    void changed() { update(); }

private:
    SheetViewport *viewport_;
};

/// @brief Holds the sheet (its one child item) at the model's height above
/// the keyboard. The height negotiation runs in updatePolish.
class SheetViewport : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovrin::SheetModel *model READ model WRITE setModel NOTIFY modelChanged)
    /// The keyboard's inset at the bottom.
    Q_PROPERTY(double keyboard READ keyboard WRITE setKeyboard NOTIFY keyboardChanged)
    /// The route's presentation (0 gone, 1 shown); fully shown without one.
    Q_PROPERTY(tovrin::AnimationValue *presentation READ presentation WRITE setPresentation NOTIFY presentationChanged)
    /// How far a sheet above covers this one (0..1).
    Q_PROPERTY(tovrin::AnimationValue *cover READ cover WRITE setCover NOTIFY coverChanged)
    /// Whether a snap sheet lies on this one (the cover counts only then).
    Q_PROPERTY(bool covering READ covering WRITE setCovering NOTIFY coveringChanged)
    Q_PROPERTY(double sheetHeight READ sheetHeight NOTIFY sheetHeightChanged)

public:
    /// A covering sheet shrinks this one to 0.9165 of its size.
    static constexpr double coverShrink = 0.08350000000000002;
    /// ...and raises it by this much.
    static constexpr double coverRise = 14;

    explicit SheetViewport(QQuickItem *parent = nullptr);
    ~SheetViewport() override;

    [[nodiscard]] SheetModel *model() const { return model_; }
    void setModel(SheetModel *model);
    [[nodiscard]] double keyboard() const { return keyboard_; }
    void setKeyboard(double keyboard);
    [[nodiscard]] AnimationValue *presentation() const { return presentation_; }
    void setPresentation(AnimationValue *presentation);
    [[nodiscard]] AnimationValue *cover() const { return cover_; }
    void setCover(AnimationValue *cover);
    [[nodiscard]] bool covering() const { return covering_; }
    void setCovering(bool covering);
    [[nodiscard]] double sheetHeight() const { return sheetHeight_; }

    /// The sheet item: the first child.
    [[nodiscard]] QQuickItem *sheet() const;
    /// Where the sheet is drawn: scale about its top centre and offset.
    struct Placement {
        double scale = 1;
        double dx = 0;
        double dy = 0;
    };
    [[nodiscard]] Placement placement() const;

signals:
    void modelChanged();
    void keyboardChanged();
    void presentationChanged();
    void coverChanged();
    void coveringChanged();
    void sheetHeightChanged();

protected:
    void updatePolish() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void relayout();
    void layoutSheet(double height);
    void placeSheet();

    QPointer<SheetModel> model_;
    double keyboard_ = 0;
    QPointer<AnimationValue> presentation_;
    QPointer<AnimationValue> cover_;
    bool covering_ = false;
    double sheetHeight_ = 0;
    bool inLayout_ = false;
    QPointer<QQuickItem> transformed_;
    SheetTransform *transform_ = nullptr;
    QMetaObject::Connection modelConnection_;
    QMetaObject::Connection presentationConnection_;
    QMetaObject::Connection coverConnection_;
};

/// @brief `SheetContent.fills: true` on a sheet's content that takes
/// whatever room it is given (a scroll view), as a list does.
class SheetContentAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool fills READ fills WRITE setFills NOTIFY fillsChanged)

public:
    using QObject::QObject;
    [[nodiscard]] bool fills() const { return fills_; }
    void setFills(bool fills);

signals:
    void fillsChanged();

private:
    bool fills_ = false;
};

/// @brief Lays out what the sheet shows, fills the sheet, and tells the
/// model the content's height. The content's natural height is its
/// implicitHeight; content that takes whatever room it is given (a list)
/// sets `fills` (or `SheetContent.fills` on itself).
class SheetContent : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(tovrin::SheetContentAttached)
    Q_PROPERTY(tovrin::SheetModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(bool fills READ fills WRITE setFills NOTIFY fillsChanged)

public:
    explicit SheetContent(QQuickItem *parent = nullptr);
    ~SheetContent() override;

    [[nodiscard]] SheetModel *model() const { return model_; }
    void setModel(SheetModel *model);
    /// Its own flag, or the content's attached one.
    [[nodiscard]] bool fills() const;
    void setFills(bool fills);
    /// The item whose height is measured (the first child unless set): the
    /// content inside the scopes the sheet puts around it.
    [[nodiscard]] QQuickItem *contentItem() const;
    void setContentItem(QQuickItem *item);
    static SheetContentAttached *qmlAttachedProperties(QObject *object);
    /// The content limit of the last layout.
    [[nodiscard]] std::optional<double> lastLimit() const { return lastLimit_; }
    /// Lays the content out at the model's limit (after any pending measure).
    void layoutContent();

    /// The content item: the first child.
    [[nodiscard]] QQuickItem *child() const;

signals:
    void modelChanged();
    void fillsChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    /// The height the content takes when offered `room`.
    [[nodiscard]] double heightAt(double room) const;
    void contentChanged();
    void watch(QQuickItem *item);

    QPointer<SheetModel> model_;
    bool fills_ = false;
    std::optional<double> lastLimit_;
    QPointer<QQuickItem> contentItem_;
    QPointer<QQuickItem> watched_;
    std::vector<QMetaObject::Connection> watchConnections_;
};

} // namespace tovrin
