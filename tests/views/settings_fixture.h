#pragma once

// The bench of every settings page: a temporary home holding the real
// preferences file and secrets in the real credential store (the Secret
// Service, run as the preferences suite runs it), a container seeded from
// the document read back from that file and saving as the application
// does, and the views' QML engine over that container.

#include "qml_scene.h"

#include "common/dialogs/dialog.h"
#include "common/settings/preferences.h"
#include "l10n/app_localizations.h"
#include "providers/actions/store_action.h"
#include "providers/config.h"
#include "state/provider_scope.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/dialog/kit_dialog_host.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tovrin::test {

/// The kit's dialog host with the in-app notices recorded, also while no
/// window shows a root navigator.
class SettingsNoticeHost : public KitDialogHost {
public:
    QStringList notices;
    QObject windowless;

    [[nodiscard]] DialogContext rootNavigatorContext() const override
    {
        if (DialogContext root = KitDialogHost::rootNavigatorContext()) {
            return root;
        }
        return const_cast<QObject *>(&windowless);
    }
    void showNotifier(DialogContext, const QString &text, MessageLevel, const std::optional<NotifierAction> &) override
    {
        notices.append(text);
    }
};

class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt});
        dialogs.setHost(host);
    }

    /// SetUp for the suites whose settings reach the credential store: it
    /// needs a session bus, so without one (a run outside scripts/test) the
    /// test is skipped; the caller's SetUp then returns when `IsSkipped()`.
    void setUpWithSessionBus()
    {
        SettingsFixture::SetUp();
        if (qEnvironmentVariableIsEmpty("TOVRIN_TEST_HOME")
            && qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            GTEST_SKIP() << "no session bus: run through scripts/test";
        }
    }

    void TearDown() override
    {
        view.reset();
        saving.close();
        container.reset();
        dialogs.setHost(nullptr);
    }

    /// Stores `seed` in the preferences file, then starts the application's
    /// side from what a fresh read of that file gives.
    void start(const Config &seed = Config{})
    {
        ASSERT_TRUE(runTask(freshPreferences()->saveConfig(seed)));
        restart();
    }

    /// A new container (and view) from the file as it is now; the old one
    /// goes first, with whatever it had pending.
    void restart()
    {
        view.reset();
        saving.close();
        container.reset();
        preferences = freshPreferences();
        const std::optional<Json> map = runTask(preferences->getConfigMap());
        ASSERT_TRUE(map.has_value());
        startedFrom = Config::fromJson(*map);
        std::vector<BuildOverride> seeds = buildConfigOverrides(startedFrom);
        seeds.push_back(preferencesProvider.overrideWithBuild(preferences.get()));
        seeds.insert(seeds.end(), moreOverrides.begin(), moreOverrides.end());
        container = std::make_unique<ProviderContainer>(seeds);
        saving = listenConfigForSaving(*container);
    }

    /// Shows the QML scene (imports included) over the container; the
    /// properties are set on its root before it completes.
    QQuickItem *show(const QByteArray &qml, const QVariantMap &properties = {}, QSize size = {480, 640})
    {
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        ProviderScope::install(*view->engine(), *container);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent component(view->engine());
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/SettingsScene.qml")));
        QObject *object = component.createWithInitialProperties(properties);
        if (object == nullptr) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        view->resize(size);
        view->setContent(component.url(), &component, object);
        view->show();
        waitFor([this] { return view->isExposed(); });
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
    /// The visible item with the name, else null.
    [[nodiscard]] QQuickItem *shown(const QString &name) const
    {
        return view ? shownIn(view->contentItem(), name) : nullptr;
    }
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

    /// Waits for the debounced save and reads the file back as a new run
    /// would; none when the file holds no document.
    std::optional<Config> savedDocument()
    {
        // Past the debounce, then, when the sections hold something other
        // than the file (the document it started from, or the last one
        // saved: a change undone is saved too), until the store action has
        // stored it (a save waits on the credential store too).
        spinFor(std::chrono::milliseconds(700));
        if (container) {
            StoreAction &store = container->notifier(storeActionProvider);
            const Config current = container->read(configProvider);
            if (current != store.lastSaved().value_or(startedFrom)) {
                spinUntil(
                    [&] { return store.lastSaved() == container->read(configProvider); }, std::chrono::seconds(15));
            }
        }
        const std::optional<Json> map = runTask(freshPreferences()->getConfigMap());
        if (!map) {
            return std::nullopt;
        }
        return Config::fromJson(*map);
    }

    // ---- more of driving the window as a user does ----

    /// Replaces the focused field's text by typing.
    void retype(const QString &text)
    {
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_Backspace);
        type(text);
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
    /// The preferences file as it is on disk.
    [[nodiscard]] QByteArray fileBytes() const
    {
        QFile file(preferencesPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    [[nodiscard]] QString preferencesPath() const { return home.filePath(QStringLiteral("prefs/preferences.ini")); }

    [[nodiscard]] std::unique_ptr<Preferences> freshPreferences() const
    {
        return std::make_unique<Preferences>(
            [path = preferencesPath()]() { return Preferences::openIniFile(path); }, secrets);
    }

    TempHome home;
    std::shared_ptr<SecretStore> secrets = std::make_shared<QtKeychainSecretStore>(
        QStringLiteral("tovrin-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    std::shared_ptr<SettingsNoticeHost> host = std::make_shared<SettingsNoticeHost>();
    std::unique_ptr<Preferences> preferences;
    /// The document the container was made from.
    Config startedFrom;
    /// Laid over the container's seeds by the next start, for a page that
    /// needs more than the settings (the profile database).
    std::vector<BuildOverride> moreOverrides;
    std::unique_ptr<ProviderContainer> container;
    ProviderSubscription saving;
    std::unique_ptr<QQuickView> view;
};

} // namespace tovrin::test
