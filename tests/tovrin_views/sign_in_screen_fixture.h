#pragma once

// The sign-in screens over the application's container on the stand-in
// service, in a harness that shows the welcome while nobody is signed in;
// the e-mail code's countdown on timers the test fires.

#include "service_screen_bench.h"
#include "support/hand_fired_timers.h"
#include "tovrin/state/tovrin_state.h"
#include "tovrin/views/tovrin_email_code_field_state.h"
#include "tovrin/views/tovrin_login_form_state.h"
#include "tovrin/views/tovrin_sign_in_entry.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/route.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin::test {

inline const QUrl kSignInHarness(QStringLiteral("qrc:/tovrin_views_test/SignInHarness.qml"));
using SignInTimers = HandFiredTimers<OneShotTimers>;

/// What a sheet closed with: unset while it is open.
struct SignInSheetOutcome {
    bool closed = false;
    std::optional<bool> answer;
};

inline QCoro::Task<> signInFollowSheet(QCoro::Task<std::optional<bool>> sheet, SignInSheetOutcome *outcome)
{
    outcome->answer = co_await std::move(sheet);
    outcome->closed = true;
}

class SignInScreensTest : public ServiceScreenTest {
protected:
    void SetUp() override
    {
        ServiceScreenTest::SetUp();
        extraOverrides_.push_back(tovrinCodeTimersProvider.overrideWithBuild(std::shared_ptr<OneShotTimers>(timers)));
        arrangeService();
        startScreens();
        authWatch = container().listen(tovrinAuthProvider, [](const auto &) {});
        runTask(initTovrin(container()));
        ASSERT_TRUE(waitUntil([&] { return !busy(); }));
    }
    void TearDown() override
    {
        authWatch.close();
        ServiceScreenTest::TearDown();
    }

    /// Every language and brightness at one size: the text-fit check of
    /// what `shown` gives, and a screenshot.
    void shootAtSize(ScreenSize size, const QString &screen, const std::function<QQuickItem *()> &shown)
    {
        for (const ScreenLook &look : everyScreenLook()) {
            if (look.size != size) {
                continue;
            }
            window->apply(look);
            window->settle(400);
            EXPECT_EQ(textFitFaults(shown()), QStringList())
                << screen.toStdString() << " " << look.locale.toStdString();
            window->screenshot(screen);
        }
    }

    /// Runs before the container starts: faults the start must meet.
    virtual void arrangeService() { }

    QQuickItem *showHarness(const ScreenLook &look = ScreenLook{})
    {
        QQuickItem *root = window->show(kSignInHarness, look);
        window->settle(300);
        return root;
    }
    [[nodiscard]] Navigator *nav() const { return window->root()->findChild<Navigator *>(QStringLiteral("nav")); }
    [[nodiscard]] QQuickItem *find(const QString &name) const { return window->find(name); }
    [[nodiscard]] bool signedIn() const
    {
        const auto state = container_->read(tovrinAuthProvider);
        return state.hasValue() && state.value()->has_value();
    }
    void click(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(&window->view(), Qt::LeftButton, {}, centre);
    }
    /// The field of a labelled input.
    [[nodiscard]] QQuickItem *fieldOf(QQuickItem *input) const
    {
        return input ? ScreenWindow::findIn(input, QStringLiteral("inputText")) : nullptr;
    }
    void type(QQuickItem *input, const QString &text)
    {
        QQuickItem *field = fieldOf(input);
        ASSERT_NE(field, nullptr);
        field->forceActiveFocus();
        typeKeys(text);
    }
    /// Types into the focused item, key by key (ASCII only).
    void typeKeys(const QString &text)
    {
        for (const QChar c : text) {
            QTest::keyClick(&window->view(), c.toLatin1());
        }
    }
    [[nodiscard]] static QString textOf(QQuickItem *input)
    {
        QQuickItem *field = input ? ScreenWindow::findIn(input, QStringLiteral("inputText")) : nullptr;
        return field ? field->property("text").toString() : QStringLiteral("(missing)");
    }
    [[nodiscard]] static QString bannerOf(QQuickItem *banner)
    {
        return banner != nullptr && banner->isVisible() ? banner->property("message").toString() : QString();
    }
    [[nodiscard]] TovrinLoginFormState *formStateOf(QQuickItem *form) const
    {
        return form ? form->property("formState").value<TovrinLoginFormState *>() : nullptr;
    }
    /// The item shown by the navigator's current route with this name.
    [[nodiscard]] QQuickItem *onTop(const QString &name) const
    {
        Route *route = nav()->currentRoute();
        return route ? ScreenWindow::findIn(route->layer(), name) : nullptr;
    }

    std::shared_ptr<SignInTimers> timers = std::make_shared<SignInTimers>();
    ProviderSubscription authWatch;
};

} // namespace tovrin::test
