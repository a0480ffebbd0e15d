#pragma once

// Scroll controllers for the kit's vertical scroll views (a Flickable or
// ListView), and `sheetScrollController`, which gives content a controller
// that cooperates with the snap sheet around it.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tovrin {

/// @brief Holds a vertical scroll view's offset: it places the view at
/// `initialScrollOffset` when attached (`view`), reads and jumps the
/// offset, and knows the view's scroll extents. The offset counts from the
/// start of the content, whatever the view's origin.
class ScrollController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double initialScrollOffset READ initialScrollOffset WRITE setInitialScrollOffset NOTIFY
            initialScrollOffsetChanged)
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(double offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(bool hasClients READ hasClients NOTIFY viewChanged)

public:
    explicit ScrollController(double initialScrollOffset = 0, QObject *parent = nullptr);
    ~ScrollController() override;

    [[nodiscard]] double initialScrollOffset() const { return initialScrollOffset_; }
    void setInitialScrollOffset(double offset);
    [[nodiscard]] QQuickItem *view() const { return view_; }
    void setView(QQuickItem *view);
    [[nodiscard]] bool hasClients() const { return view_ != nullptr; }

    /// The view's content position (contentY) and its bounds: the content's
    /// start and the position that shows its end (never below the start).
    [[nodiscard]] double pixels() const;
    [[nodiscard]] double minScrollExtent() const;
    [[nodiscard]] double maxScrollExtent() const;
    /// How far the content is scrolled from its start: pixels −
    /// minScrollExtent, or maxScrollExtent − pixels for a list laid out from
    /// the bottom up; 0 without a view.
    [[nodiscard]] double offset() const;
    /// A list laid out from the bottom up: its start is at the bottom.
    [[nodiscard]] bool isReversed() const;

    /// Shows the content `offset` pixels from its start.
    Q_INVOKABLE void jumpTo(double offset);
    /// Moves the content by `delta` pixels towards its end (negative: towards
    /// its start), within its extents.
    void scrollBy(double delta);

signals:
    void initialScrollOffsetChanged();
    void viewChanged();
    void offsetChanged();

protected:
    /// The view was attached (or detached: null).
    virtual void attached(QQuickItem *view);
    virtual void detaching(QQuickItem *view);

private:
    /// The content position that shows the content `offset` from its start.
    [[nodiscard]] double pixelsAt(double offset) const;

    double initialScrollOffset_ = 0;
    QPointer<QQuickItem> view_;
    std::vector<QMetaObject::Connection> connections_;
};

class SheetScrollController;

/// @brief `ScrollControllers.sheetScrollController(item)` for QML.
class ScrollControllers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    /// A new controller at offset 0, owned by `context`: a sheet's when the
    /// item lies inside a snap sheet, a plain one otherwise.
    Q_INVOKABLE static tovrin::ScrollController *sheetScrollController(QQuickItem *context);
};

/// A new scroll controller with initial offset 0. Inside a snap sheet
/// (`SheetScrollScope::of`) it comes from the sheet's factory and is tied
/// to the sheet's dragging; otherwise it is a plain controller.
[[nodiscard]] std::unique_ptr<ScrollController> sheetScrollController(const QQuickItem *context);

} // namespace tovrin
