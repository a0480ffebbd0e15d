#pragma once

// The bench of every settings page: a temporary home holding the real
// preferences file and secrets in the real credential store (the Secret
// Service, run as the preferences suite runs it), a container seeded from
// the document read back from that file and saving as the application
// does, and the views' QML engine over that container.

#include "qml_scene.h"
#include "window_fixture.h"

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

class SettingsFixture : public WindowFixture<> {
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
        return showOver(*container, qml, properties, size);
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
};

} // namespace tovrin::test
