#pragma once

// A QML scene in a real (offscreen) window over a provider container,
// driven as a user drives it: clicks, keys and typing, and what it shows.
// Laid over the fixture that makes the container.

#include "qml_scene.h"

#include "state/provider_container.h"
#include "state/provider_scope.h"
#include "support/item_lookup.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tovrin::test {

template <class Base = ::testing::Test> class WindowFixture : public Base {
protected:
    /// The window goes before what it shows.
    void TearDown() override
    {
        view.reset();
        Base::TearDown();
    }

    /// Shows the QML scene (imports included) over `container`; the
    /// properties are set on its root before it completes.
    QQuickItem *showOver(ProviderContainer &container, const QByteArray &qml, const QVariantMap &properties = {},
        QSize size = {480, 640})
    {
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        ProviderScope::install(*view->engine(), container);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent component(view->engine());
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/WindowScene.qml")));
        QObject *object = component.createWithInitialProperties(properties);
        if (object == nullptr) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        view->resize(size);
        view->setContent(component.url(), &component, object);
        view->show();
        EXPECT_TRUE(waitFor([this] { return view->isExposed(); }));
        return view->rootObject();
    }

    [[nodiscard]] QQuickItem *item(const QString &name) const
    {
        return view ? findItem(view->contentItem(), name) : nullptr;
    }

    /// A click at the item's centre.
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
    /// Types the text key by key; a line break is Return.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            if (c == u'\n') {
                QTest::keyClick(view.get(), Qt::Key_Return);
            } else {
                QTest::keyClick(view.get(), c.toLatin1());
            }
        }
    }
    /// Replaces the focused field's text by typing.
    void retype(const QString &text)
    {
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_Backspace);
        type(text);
    }

    /// The visible item with the name, else null.
    [[nodiscard]] QQuickItem *shown(const QString &name) const
    {
        return view ? shownIn(view->contentItem(), name) : nullptr;
    }
    static QQuickItem *shownIn(QQuickItem *from, const QString &name) { return findShownItem(from, name); }
    /// Waits for the item to show, then two frames more for it to settle.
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

    [[nodiscard]] QQuickItem *focused() const { return view ? view->activeFocusItem() : nullptr; }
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
    /// Every text the item tree shows or names below `from`: texts, hints,
    /// tooltips, titles, subtitles and accessible names and descriptions.
    static QStringList textsBelow(QQuickItem *from)
    {
        QStringList texts;
        for (const char *name : {"text", "placeholderText", "toolTipText", "subtitle", "title"}) {
            const QVariant value = from->property(name);
            if (value.canConvert<QString>()) {
                texts.append(value.toString());
            }
        }
        for (QObject *attached : from->children()) {
            if (QString::fromLatin1(attached->metaObject()->className()).contains(QStringLiteral("Accessible"))) {
                texts.append(attached->property("name").toString());
                texts.append(attached->property("description").toString());
            }
        }
        for (QQuickItem *child : from->childItems()) {
            texts.append(textsBelow(child));
        }
        return texts;
    }

    std::unique_ptr<QQuickView> view;
};

} // namespace tovrin::test
