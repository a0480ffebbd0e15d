#pragma once

#include "ui/animated_entries/entry_transitions.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlContext;

namespace tovrin {

namespace EntryTransitionCurves {
/// The entry's height factor: easeInOutCubic of the run.
[[nodiscard]] double size(double value);
/// The content's opacity: 0 below half the run, then rising linearly to 1.
[[nodiscard]] double fade(double value);
} // namespace EntryTransitionCurves

/// @brief Plays one entry's run: its height grows (or collapses) from the
/// top with easeInOutCubic while its content fades in over the second half
/// (or out over the first half of a leave). A leaving entry takes no
/// pointer. Without a run the entry shows in full.
///
/// The content is the item's first child.
class EntryTransition : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovrin::EntryController *animation READ animation WRITE setAnimation NOTIFY animationChanged)
    Q_PROPERTY(bool isLeaving READ isLeaving WRITE setIsLeaving NOTIFY isLeavingChanged)

public:
    explicit EntryTransition(QQuickItem *parent = nullptr);

    [[nodiscard]] EntryController *animation() const { return animation_; }
    void setAnimation(EntryController *animation);
    [[nodiscard]] bool isLeaving() const { return isLeaving_; }
    void setIsLeaving(bool leaving);
    [[nodiscard]] double progress() const { return animation_ ? animation_->value() : 1.0; }

signals:
    void animationChanged();
    void isLeavingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;

private:
    void relayout();
    [[nodiscard]] QQuickItem *content() const;

    QPointer<EntryController> animation_;
    QMetaObject::Connection valueConnection_;
    bool isLeaving_ = false;
};

/// @brief A column of entries keyed by identity, whose entries grow in when
/// they come and collapse out where they were when they go. A change of
/// order alone shows at once, and each entry keeps its view (and the state
/// in it) when the order changes.
///
/// `model` is a list of entries; an entry's key is its `keyRole` field when
/// it is an object, else its own text. Each entry is made from `delegate`,
/// which takes the entry and its key as the required properties `modelData`
/// and `entryKey` where it declares them; with `withPositions` each
/// learns its place in a section, leaving ones keeping theirs. The first
/// model shows at once.
class AnimatedEntries : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString keyRole READ keyRole WRITE setKeyRole NOTIFY modelChanged)
    Q_PROPERTY(QQmlComponent *delegate READ delegate WRITE setDelegate NOTIFY delegateChanged)
    Q_PROPERTY(bool withPositions READ withPositions WRITE setWithPositions NOTIFY withPositionsChanged)
    /// The keys on display, leaving ones included, in order.
    Q_PROPERTY(QStringList displayedKeys READ displayedKeys NOTIFY displayChanged)

public:
    explicit AnimatedEntries(QQuickItem *parent = nullptr);
    ~AnimatedEntries() override;

    [[nodiscard]] QVariantList model() const { return model_; }
    void setModel(const QVariantList &model);
    [[nodiscard]] QString keyRole() const { return keyRole_; }
    void setKeyRole(const QString &role);
    [[nodiscard]] QQmlComponent *delegate() const { return delegate_; }
    void setDelegate(QQmlComponent *delegate);
    [[nodiscard]] bool withPositions() const { return withPositions_; }
    void setWithPositions(bool with);
    [[nodiscard]] QStringList displayedKeys() const;

    /// The view of a key on display, or null.
    Q_INVOKABLE QQuickItem *itemOf(const QString &key) const;
    /// The entry transition holding a key's view, or null.
    Q_INVOKABLE QQuickItem *transitionOf(const QString &key) const;
    /// The key's run; null when it has none (it was there from the start).
    Q_INVOKABLE tovrin::EntryController *animationOf(const QString &key) const;
    Q_INVOKABLE bool isLeaving(const QString &key) const;

signals:
    void modelChanged();
    void delegateChanged();
    void withPositionsChanged();
    void displayChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    struct View {
        EntryTransition *transition = nullptr;
        ItemPositionProvider *provider = nullptr;
        QQuickItem *item = nullptr;
        QQmlContext *context = nullptr;
    };

    [[nodiscard]] QString keyOf(const QVariant &entry) const;
    void update();
    void handleLeft(const QString &key);
    void rebuild();
    void relayout();
    void destroyView(const QString &key);

    QVariantList model_;
    QString keyRole_ = QStringLiteral("key");
    QPointer<QQmlComponent> delegate_;
    bool withPositions_ = false;
    bool started_ = false;
    QVariantList entries_;
    std::unique_ptr<EntryTransitions<QString>> transitions_;
    QHash<QString, View> views_;
};

} // namespace tovrin
