#pragma once

// The bench of the payment, orders and referral screens: a service page as
// the root navigator's first page, the kit's real dialogs above it with the
// notices recorded, the payment poll's ticks fired by hand, and the demo
// account signed in.

#include "common/dialogs/dialog.h"
#include "enum/enum.h"
#include "providers/actions/common_action.h"
#include "providers/actions/setup_action.h"
#include "providers/config.h"
#include "providers/setup.h"
#include "routes_at_rest.h"
#include "service_screen_bench.h"
#include "support/hand_fired_timers.h"
#include "support/item_lookup.h"
#include "support/printers.h"
#include "tovrin/state/tovrin_state.h"
#include "tovrin/views/tovrin_payment.h"
#include "ui/dialog/kit_dialog_host.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/route.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tovrin::test {

/// The kit's dialog host with the notices recorded instead of shown.
class PaymentRecordingHost : public KitDialogHost {
public:
    QList<std::pair<QString, MessageLevel>> notices;
    /// The notices that came with a button, with it.
    QList<std::pair<QString, NotifierAction>> noticeActions;

    [[nodiscard]] QStringList noticeTexts() const
    {
        QStringList out;
        for (const auto &notice : notices) {
            out.append(notice.first);
        }
        return out;
    }
    void showNotifier(
        DialogContext, const QString &text, MessageLevel level, const std::optional<NotifierAction> &action) override
    {
        notices.append({text, level});
        if (action) {
            noticeActions.append({text, *action});
        }
    }
    /// Withdrawn notices leave the list, as they leave the screen.
    void withdrawNotifier(DialogContext, const QString &text, MessageLevel level) override
    {
        notices.removeIf([&](const auto &notice) { return notice.first == text && notice.second == level; });
    }
};

using PaymentPollTimers = HandFiredTimers<OneShotTimers>;

/// The first visible item with this name at or under `from`, passing over
/// the layers of routes that have been popped and are leaving.
inline QQuickItem *shownOutsideLeavingRoutes(QQuickItem *from, const QString &name)
{
    if (from == nullptr || !from->isVisible()) {
        return nullptr;
    }
    if (const auto *layer = qobject_cast<const RouteLayer *>(from);
        layer != nullptr && layer->route() != nullptr && !layer->route()->isActive()) {
        return nullptr;
    }
    if (from->objectName() == name) {
        return from;
    }
    const QList<QQuickItem *> children = from->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = shownOutsideLeavingRoutes(child, name)) {
            return found;
        }
    }
    return nullptr;
}

inline const QUrl kPaymentScreenHost(QStringLiteral("qrc:/tovrin_views_test/ScreenHost.qml"));
inline const QString kPaymentCheckPath = QStringLiteral("/edge-a/api/v1/user/order/check");

class PaymentScreenTest : public ServiceScreenTest {
protected:
    void SetUp() override
    {
        // These screens wait on several answers in a row: a loaded machine
        // must not read as a service that timed out.
        limit_ = 10s;
        ServiceScreenTest::SetUp();
        beforeScreens();
        dialogs.setHost(kitHost);
        startScreens(
            {paymentPollTimersProvider.overrideWithBuild(std::static_pointer_cast<OneShotTimers>(pollTimers))});
        subscribeWatch = container().listen(tovrinSubscribeProvider, [](const auto &) {});
        runTask(initTovrin(container()));
    }
    void TearDown() override
    {
        subscribeWatch.close();
        // A paid order re-applies the managed profile in the background:
        // the apply ends before the container, and the actions it runs on, go.
        settleBackground();
        ServiceScreenTest::TearDown();
    }

    /// Runs before the container and the window start (a test's stores and faults).
    virtual void beforeScreens() { }

    void signIn(const QString &email, const QString &password)
    {
        ASSERT_EQ(outcomeOf(container().notifier(tovrinAuthProvider).login(email, password), 60s),
            (Shown{QStringLiteral("done")}));
        ASSERT_TRUE(waitUntil([&] { return !busy(); }, 60s));
    }
    void signInDemo() { signIn(demoEmail, demoPassword); }

    /// Places an order of the plan's period for the signed-in user.
    QString placeOrder(std::int64_t planId = 1, const QString &period = QStringLiteral("month_price"))
    {
        return runTask(api_->saveOrder(planId, period));
    }

    /// Shows the page as the root navigator's first page; the page's item.
    QQuickItem *showPage(const QUrl &page, const ScreenLook &look = ScreenLook{})
    {
        if (window->show(kPaymentScreenHost, look) == nullptr) {
            return nullptr;
        }
        QQuickItem *loader = window->find(QStringLiteral("hostedPage"));
        if (loader == nullptr) {
            return nullptr;
        }
        loader->setProperty("source", page);
        window->settle();
        return loader->property("item").value<QQuickItem *>();
    }

    /// The first visible item with this object name, else null. A dialog
    /// or page that has been closed stays on screen for its exit motion but
    /// takes no answer any more: its items are passed over, so the dialog
    /// opened after an answered one is the one shown.
    [[nodiscard]] QQuickItem *shown(const QString &objectName) const
    {
        return shownOutsideLeavingRoutes(window->root(), objectName);
    }
    /// Waits until the item is shown and every route has ended its motion
    /// (the item's alert has opened, the one answered before it has gone).
    QQuickItem *awaitShown(const QString &objectName)
    {
        QQuickItem *found = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (found = shown(objectName)) != nullptr; }, 10s)) << objectName.toStdString();
        EXPECT_TRUE(waitForRoutesAtRest(window->view())) << objectName.toStdString();
        return shown(objectName);
    }
    /// Waits until no route moves: what closed has gone, what opened has arrived.
    void awaitRest() { EXPECT_TRUE(waitForRoutesAtRest(window->view())); }
    void click(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
        QTest::mouseClick(&window->view(), Qt::LeftButton, {}, centre);
    }
    void clickShown(const QString &objectName) { click(awaitShown(objectName)); }
    /// Scrolls the item's page until the item sits in its upper third, as a
    /// user scrolls to a control below the fold (or under a bottom bar).
    void reveal(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        QQuickItem *flick = item->parentItem();
        while (flick != nullptr && !flick->inherits("QQuickFlickable")) {
            flick = flick->parentItem();
        }
        if (flick == nullptr) {
            return;
        }
        auto *content = flick->property("contentItem").value<QQuickItem *>();
        const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal shownTop = flick->property("contentY").toReal();
        if (top >= shownTop && top + item->height() <= shownTop + flick->height() * 2 / 3) {
            return;
        }
        const qreal limit = std::max(0.0, flick->property("contentHeight").toReal() - flick->height());
        flick->setProperty("contentY", std::clamp(top - flick->height() / 3, 0.0, limit));
        window->settle(50);
    }
    /// Pops the root navigator's top route, as back does.
    void popRoot()
    {
        auto *navigator = window->root()->findChild<Navigator *>(QStringLiteral("rootNavigator"));
        ASSERT_NE(navigator, nullptr);
        navigator->pop();
        window->settle(500);
    }
    /// Clicks the shown item as the user would, once the page has laid it out.
    void press(const QString &objectName)
    {
        window->settle(50);
        QQuickItem *item = shown(objectName);
        ASSERT_NE(item, nullptr) << objectName.toStdString();
        click(item);
    }
    /// The text of the shown item with this object name, else empty.
    [[nodiscard]] QString textOf(const QString &objectName) const
    {
        QQuickItem *item = shown(objectName);
        return item ? item->property("text").toString() : QString();
    }
    /// The open dialog's action with this label.
    [[nodiscard]] QQuickItem *actionLabelled(const QString &label)
    {
        (void)awaitShown(QStringLiteral("dialogAction0"));
        for (int i = 0; i < 4; ++i) {
            QQuickItem *action = shown(QStringLiteral("dialogAction%1").arg(i));
            if (action != nullptr && action->property("text").toString() == label) {
                return action;
            }
        }
        ADD_FAILURE() << "no action " << label.toStdString();
        return nullptr;
    }
    /// Whether the proxy is running.
    bool started() { return container().read(isStartProvider); }
    /// Applies the current profile as the application's core manager does
    /// when a profile becomes current (this bench runs no manager): the
    /// core then holds this test's configuration, its own mixed port with
    /// it, before a start. Without it a start finds the core on the
    /// configuration it held before, or on its defaults and their shared
    /// port, which another test program may hold at that moment.
    void applyCurrentProfile()
    {
        ASSERT_TRUE(runTask(container().notifier(setupActionProvider).fullSetup(), 30s));
        drain();
    }
    /// Stops a run a test left going, and waits until it has stopped.
    void stopRunning()
    {
        if (started()) {
            container().notifier(commonActionProvider).toggleRunning();
            EXPECT_TRUE(waitUntil([&] { return !started(); }, 30s));
        }
    }
    /// Presses the confirm action of the message on top ("Go", "Confirm").
    void confirmMessage()
    {
        QQuickItem *confirm = awaitShown(QStringLiteral("dialogAction1"));
        click(confirm);
        window->settle(500);
    }

    /// Fires the payment poll's pending tick; false when none is pending.
    bool firePollTick()
    {
        for (qsizetype i = pollTimers->started.size() - 1; i >= 0; --i) {
            if (!pollTimers->started[i].handle.expired()) {
                const std::function<void()> fire = pollTimers->started[i].fire;
                fire();
                return true;
            }
        }
        return false;
    }

    /// The shown wait dialog's state, or null.
    [[nodiscard]] PaymentWaitDialogState *waitState() const
    {
        for (QQuickItem *at = shown(QStringLiteral("paymentWaitText")); at != nullptr; at = at->parentItem()) {
            if (auto *state = qobject_cast<PaymentWaitDialogState *>(at->property("waitState").value<QObject *>())) {
                return state;
            }
        }
        return nullptr;
    }
    /// Waits until the wait dialog has no question about the order out: a
    /// tick or a press while one is out is skipped by it, so the server
    /// having seen the question is not enough.
    [[nodiscard]] bool awaitNoCheck()
    {
        return waitUntil([&] {
            const PaymentWaitDialogState *state = waitState();
            return state != nullptr && !state->checking();
        });
    }

    /// Pays through the stand-in's payment page, as the user's browser would.
    void visit(const QString &url)
    {
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, 10s));
        ASSERT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    }

    /// Starts `payOrder` from `view`; its answer lands in `paid`.
    void startPaying(QQuickItem *view, std::int64_t methodId, const QString &tradeNo)
    {
        PaymentMethod method;
        method.id = methodId;
        paying = std::make_unique<QCoro::Task<>>([](QCoro::Task<bool> task, std::optional<bool> *out) -> QCoro::Task<> {
            *out = co_await task;
        }(payOrder(view, container(), method, tradeNo), &paid));
    }
    bool awaitPaid(std::chrono::milliseconds limit = 20s)
    {
        return waitUntil([&] { return paid.has_value(); }, limit);
    }

    [[nodiscard]] QStringList noticeTexts() const { return kitHost->noticeTexts(); }

    std::shared_ptr<PaymentRecordingHost> kitHost = std::make_shared<PaymentRecordingHost>();
    std::shared_ptr<PaymentPollTimers> pollTimers = std::make_shared<PaymentPollTimers>();
    ProviderSubscription subscribeWatch;
    std::unique_ptr<QCoro::Task<>> paying;
    std::optional<bool> paid;
};

} // namespace tovrin::test
