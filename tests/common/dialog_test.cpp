/*
 * Tests `Dialogs` against a fake host that completes each dialog at once with an answer chosen
 * beforehand. A test sets the answer, runs the dialog task to its end, then inspects what the host
 * recorded: the content, the context it was shown on and whether it could be dismissed. The
 * fixture also captures opened links, so no browser is started. The remaining tests cover how the
 * context is found from the focus, and what happens without a root or a host.
 */
#include "common/dialogs/dialog.h"

#include "base/argument_error.h"
#include "l10n/app_localizations.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <map>

using namespace tovrin;
using tovrin::test::runTask;

namespace {

// Records what is shown and answers with a preset result.
class FakeHost : public DialogHost {
public:
    DialogContext root = nullptr;
    DialogContext focus = nullptr;
    // Maps an element to the route that encloses it. An element with no entry has no route, which
    // ends the search for a context.
    std::map<DialogContext, DialogRoute> routes;
    // The default answer is none, the same as a dialog dismissed without pressing a button.
    std::function<std::optional<QVariant>(const DialogContent &)> answer
        = [](const DialogContent &) { return std::nullopt; };

    // The three lists grow together, one entry per dialog, so the same index in each describes the
    // same dialog.
    QList<DialogContent> shown;
    QList<DialogContext> shownOn;
    QList<bool> dismissibles;
    QList<std::pair<QString, MessageLevel>> notifications;

    DialogContext rootNavigatorContext() const override { return root; }
    DialogContext primaryFocus() const override { return focus; }
    std::optional<DialogRoute> routeOf(DialogContext element) const override
    {
        const auto found = routes.find(element);
        if (found == routes.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    QCoro::Task<std::optional<QVariant>> showFloatingDialog(
        DialogContent content, DialogContext context, bool dismissible) override
    {
        shown.append(content);
        shownOn.append(context);
        dismissibles.append(dismissible);
        // There is no suspension here: the dialog is over as soon as it is shown, so the answer
        // must be set before the dialog is opened.
        co_return answer(content);
    }
    void showNotifier(
        DialogContext, const QString &text, MessageLevel level, const std::optional<NotifierAction> &) override
    {
        notifications.append({text, level});
    }
};

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests compare English labels, and the loaded language is shared by the whole
        // process, so each test loads it anew.
        AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
        host_ = std::make_shared<FakeHost>();
        host_->root = &root_;
        dialogs_.setHost(host_);
        dialogs_.setUrlOpener([this](const QUrl &url) { opened_.append(url); });
    }

    // Answers the alert by pressing the button with this label.
    void press(const QString &label)
    {
        // The label is captured by value because the host keeps this callback after `press`
        // returns. `std::get` throws for any other kind of content, so use `press` only with
        // common dialogs. A label that matches no button gives none, which looks like a dismissal.
        host_->answer = [label](const DialogContent &content) -> std::optional<QVariant> {
            for (const DialogAction &action : std::get<CommonDialogContent>(content).actions) {
                if (action.label == label) {
                    return action.result;
                }
            }
            return std::nullopt;
        };
    }

    // Needs at least one dialog shown, and the last one must be a common dialog. The reference
    // points into the host's list, so fetch it again after showing another dialog.
    const CommonDialogContent &lastAlert() const { return std::get<CommonDialogContent>(host_->shown.last()); }

    QObject root_;
    std::shared_ptr<FakeHost> host_;
    Dialogs dialogs_;
    QList<QUrl> opened_;
};

QStringList labelsOf(const CommonDialogContent &content)
{
    QStringList labels;
    for (const DialogAction &action : content.actions) {
        labels.append(action.label);
    }
    return labels;
}

} // namespace

TEST_F(DialogsTest, MessageHasTipTitleAndCancelBeforeConfirm)
{
    press("Confirm");
    EXPECT_EQ(runTask(dialogs_.showMessage("Delete it?")), true);
    const CommonDialogContent &alert = lastAlert();
    EXPECT_EQ(alert.title, QStringLiteral("Tip"));
    EXPECT_EQ(alert.message, QStringLiteral("Delete it?"));
    EXPECT_EQ(labelsOf(alert), (QStringList{"Cancel", "Confirm"}));
    EXPECT_FALSE(alert.isForm);
    EXPECT_FALSE(alert.destructive);
    EXPECT_TRUE(host_->dismissibles.last());
    EXPECT_EQ(host_->shownOn.last(), &root_);
}

TEST_F(DialogsTest, CancelGivesFalseAndDismissGivesNone)
{
    press("Cancel");
    // Pressing Cancel is an answer, false, while dismissing gives no answer at all; callers can
    // tell the two apart.
    EXPECT_EQ(runTask(dialogs_.showMessage("x")), false);
    host_->answer = [](const DialogContent &) { return std::nullopt; };
    EXPECT_EQ(runTask(dialogs_.showMessage("x")), std::nullopt);
}

TEST_F(DialogsTest, NonCancelableDestructiveMessageWithOwnTexts)
{
    press("Wipe");
    MessageOptions options;
    options.title = "Danger";
    options.confirmText = "Wipe";
    // `cancelable` decides whether there is a Cancel button, whereas `dismissible` is passed on to
    // the host. They are separate options, so a dialog that must be answered needs both turned
    // off.
    options.cancelable = false;
    options.destructive = true;
    options.dismissible = false;
    EXPECT_EQ(runTask(dialogs_.showMessage("x", options)), true);
    EXPECT_EQ(lastAlert().title, QStringLiteral("Danger"));
    EXPECT_EQ(labelsOf(lastAlert()), (QStringList{"Wipe"}));
    EXPECT_TRUE(lastAlert().destructive);
    EXPECT_FALSE(host_->dismissibles.last());
}

TEST_F(DialogsTest, TextsFollowTheLanguage)
{
    AppLocalizations::load(Locale{"zh", std::nullopt, "CN"});
    (void)runTask(dialogs_.showMessage("x"));
    EXPECT_EQ(lastAlert().title, QStringLiteral("提示"));
    EXPECT_EQ(labelsOf(lastAlert()), (QStringList{"取消", "确定"}));
    AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
}

TEST_F(DialogsTest, ContextIsInnermostAlertHostElseRoot)
{
    QObject sheetNavigator, field, pageNavigator, pageField, alertWithoutNavigator;
    // The flag says whether the route hosts alerts, and the pointer is its navigator. The search
    // climbs from one navigator to the route around it until it meets an alert host.
    host_->routes[&field] = DialogRoute{true, &sheetNavigator};
    host_->routes[&pageField] = DialogRoute{false, &pageNavigator};
    host_->routes[&pageNavigator] = DialogRoute{true, &sheetNavigator};
    host_->routes[&alertWithoutNavigator] = DialogRoute{true, nullptr};

    EXPECT_EQ(dialogs_.context(), &root_);
    host_->focus = &field;
    EXPECT_EQ(dialogs_.context(), &sheetNavigator);
    host_->focus = &pageField;
    // The page route is no alert host, so the search goes on from `pageNavigator`, whose own route
    // is one, and ends at `sheetNavigator`.
    EXPECT_EQ(dialogs_.context(), &sheetNavigator);
    host_->focus = &alertWithoutNavigator;
    // An alert host without a navigator cannot show anything, so the root is used.
    EXPECT_EQ(dialogs_.context(), &root_);
    QObject loose;
    host_->focus = &loose;
    EXPECT_EQ(dialogs_.context(), &root_);

    host_->focus = &field;
    (void)runTask(dialogs_.showCommonDialog(ComponentDialogContent{QUrl("qrc:/x.qml"), {}}));
    EXPECT_EQ(host_->shownOn.last(), &sheetNavigator);
    (void)runTask(dialogs_.showCommonDialog(ComponentDialogContent{}, &loose));
    // The focus is still `field`, which would lead to `sheetNavigator`, but a context passed by
    // the caller wins over the search.
    EXPECT_EQ(host_->shownOn.last(), &loose);
}

TEST_F(DialogsTest, RouteCycleEndsAtRoot)
{
    QObject a, b;
    // The two routes lead to each other and neither hosts alerts, so a climb that did not stop on
    // a repeat would never end.
    host_->routes[&a] = DialogRoute{false, &b};
    host_->routes[&b] = DialogRoute{false, &a};
    host_->focus = &a;
    EXPECT_EQ(dialogs_.context(), &root_);
}

TEST_F(DialogsTest, DialogWithoutRootFailsAndNotifierIsDropped)
{
    host_->root = nullptr;
    EXPECT_THROW((void)dialogs_.context(), std::logic_error);
    EXPECT_THROW((void)runTask(dialogs_.showMessage("x")), std::logic_error);
    // A dialog has a caller waiting for its answer and so must fail loudly, while a notifier with
    // nowhere to go is simply dropped.
    dialogs_.showNotifier("hello");
    EXPECT_TRUE(host_->notifications.isEmpty());
    Dialogs noHost;
    noHost.showNotifier("hello");
    EXPECT_THROW((void)runTask(noHost.showMessage("x")), std::logic_error);
}

TEST_F(DialogsTest, NotifierGoesToTheRoot)
{
    dialogs_.showNotifier("hello", MessageLevel::error);
    dialogs_.showNotifier("again");
    ASSERT_EQ(host_->notifications.size(), 2);
    EXPECT_EQ(host_->notifications[0], std::make_pair(QStringLiteral("hello"), MessageLevel::error));
    EXPECT_EQ(host_->notifications[1].second, MessageLevel::info);
}

TEST_F(DialogsTest, OpenUrlAsksFirst)
{
    press("Cancel");
    EXPECT_EQ(runTask(dialogs_.openUrl("https://example.com/a?b=1")), LinkOpening::declined);
    EXPECT_TRUE(opened_.isEmpty());
    EXPECT_EQ(lastAlert().title, QStringLiteral("External link"));
    // The user is asked about the full address, query included, before anything is opened.
    EXPECT_EQ(lastAlert().message, QStringLiteral("https://example.com/a?b=1"));
    EXPECT_EQ(labelsOf(lastAlert()), (QStringList{"Cancel", "Go"}));

    press("Go");
    EXPECT_EQ(runTask(dialogs_.openUrl("https://example.com/a?b=1")), LinkOpening::opened);
    EXPECT_EQ(opened_, (QList<QUrl>{QUrl("https://example.com/a?b=1")}));
}

TEST_F(DialogsTest, OpenUrlRefusesNonWebLinksAfterConfirmation)
{
    press("Go");
    for (const char *url : {"not a url", "file:///etc/passwd", "javascript:alert(1)", "http://"}) {
        EXPECT_THROW((void)runTask(dialogs_.openUrl(url)), ArgumentError) << url;
    }
    EXPECT_TRUE(opened_.isEmpty());
    // The check comes after the question, so each of the four links showed its dialog before it
    // was refused.
    EXPECT_EQ(host_->shown.size(), 4);
}

TEST_F(DialogsTest, AgeKeyInputRefusesBlanksAndKeepsTheEntry)
{
    host_->answer = [](const DialogContent &) { return QVariant(QStringLiteral("  AGE-SECRET-KEY-1X ")); };
    // The entry is returned with its spaces intact; trimming serves only to detect a blank one.
    EXPECT_EQ(runTask(dialogs_.showAgeSecretKeyInput()), QStringLiteral("  AGE-SECRET-KEY-1X "));
    const auto &input = std::get<InputDialogContent>(host_->shown.last());
    EXPECT_EQ(input.title, QStringLiteral("Encrypted profile"));
    EXPECT_EQ(input.hintText, QStringLiteral("Age secret key"));
    EXPECT_TRUE(input.value.isEmpty());
    EXPECT_TRUE(input.isSecret);
    ASSERT_TRUE(input.validator);
    // The validator returns the text to display for a refused entry and none for an accepted one.
    EXPECT_EQ(input.validator("   "), QStringLiteral("Age secret key cannot be empty"));
    EXPECT_EQ(input.validator(""), QStringLiteral("Age secret key cannot be empty"));
    EXPECT_EQ(input.validator(" k "), std::nullopt);

    host_->answer = [](const DialogContent &) { return std::nullopt; };
    EXPECT_EQ(runTask(dialogs_.showAgeSecretKeyInput()), std::nullopt);
}
