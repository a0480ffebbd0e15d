#pragma once

// The settings bench with a hand on the window: pointer taps, keys and
// typing sent to the window, and waits for an item that shows or goes by
// its object name. Only shown items count, so a page left under another
// one is not found.

#include "settings_fixture.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

namespace tovrin::test {

class SettingsWindowFixture : public SettingsFixture {
protected:
    void click(QQuickItem *target)
    {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view.get(), key, modifiers);
    }
    void type(const QString &text)
    {
        for (const QChar c : text) {
            QTest::keyClick(view.get(), c.toLatin1());
        }
    }
    /// Replaces the focused field's text by typing.
    void retype(const QString &text)
    {
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_Backspace);
        type(text);
    }

    [[nodiscard]] QQuickItem *shown(const QString &name) const { return shownIn(view->contentItem(), name); }
    static QQuickItem *shownIn(QQuickItem *from, const QString &name)
    {
        if (from == nullptr || !from->isVisible()) {
            return nullptr;
        }
        if (from->objectName() == name) {
            return from;
        }
        for (QQuickItem *child : from->childItems()) {
            if (QQuickItem *found = shownIn(child, name)) {
                return found;
            }
        }
        return nullptr;
    }
    QQuickItem *await(const QString &name)
    {
        QQuickItem *found = nullptr;
        EXPECT_TRUE(waitFor([&] { return (found = shown(name)) != nullptr; }, 5000)) << name.toStdString();
        waitForFrames(*view, 2);
        return found;
    }
    void awaitGone(const QString &name)
    {
        EXPECT_TRUE(waitFor([&] { return shown(name) == nullptr; }, 5000)) << name.toStdString();
    }

    [[nodiscard]] QQuickItem *focused() const { return view->activeFocusItem(); }
    [[nodiscard]] QString focusedName() const
    {
        QQuickItem *item = focused();
        return item != nullptr ? item->objectName() : QString();
    }
    /// Presses Tab until the focused item passes `wanted`; false when it
    /// never does within `presses`.
    bool tabTo(const std::function<bool(QQuickItem *)> &wanted, int presses = 40)
    {
        for (int i = 0; i < presses; ++i) {
            key(Qt::Key_Tab);
            QQuickItem *item = focused();
            if (item != nullptr && wanted(item)) {
                return true;
            }
        }
        return false;
    }
    /// Whether `item` is `ancestor` or lies inside it.
    static bool within(QQuickItem *item, const QQuickItem *ancestor)
    {
        for (QQuickItem *at = item; at != nullptr; at = at->parentItem()) {
            if (at == ancestor) {
                return true;
            }
        }
        return false;
    }
};

} // namespace tovrin::test
