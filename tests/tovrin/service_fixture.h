#pragma once

#include "common/settings/memory_secret_store.h"
#include "common/settings/preferences.h"
#include "stand_in_service.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "tovrin/service_settings.h"
#include "tovrin/tovrin_config.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace tovrin::test {

/// The stand-in service's options under this run's service settings.
inline standin::StandInService::Options standInOptions(bool tls = false)
{
    const ServiceSettings &settings = serviceSettings();
    standin::StandInService::Options options;
    options.tls = tls;
    options.clientToken = settings.clientToken.toStdString();
    // masterKeyBytes() is empty for a key that does not decode to 32 bytes, and the value is taken
    // unchecked here: the service settings in force must hold a valid key.
    options.keys = {settings.masterKeyBytes()->toStdString(), settings.encryptionLabel.toStdString(),
        settings.macLabel.toStdString()};
    return options;
}

/// @brief A stand-in service on its own threads, a preference store in a
/// throw-away home, an in-memory credential store, and a TovrinConfig whose
/// document sources are the stand-in's two buckets.
class ServiceFixture : public testing::Test {
public:
    ServiceFixture()
        : secrets_(std::make_shared<MemorySecretStore>())
    {
    }

    void SetUp() override
    {
        service_ = std::make_unique<standin::StandInService>(standInOptions());
        service_->start();
        preferences_ = makePreferences();
        config_ = makeConfig();
    }

    void TearDown() override
    {
        // The config goes while the service still runs, so it never outlives the server its
        // addresses name.
        config_.reset();
        service_->stop();
    }

    [[nodiscard]] std::unique_ptr<Preferences> makePreferences()
    {
        const QString path = home_.filePath("prefs/preferences.ini");
        // The path is captured by value, so the opener does not depend on this call's locals. Each
        // store made here shares one file and one credential store: what one wrote, the next can
        // find.
        return std::make_unique<Preferences>([path]() { return Preferences::openIniFile(path); }, secrets_);
    }

    [[nodiscard]] ServiceSettings settings() const
    {
        ServiceSettings settings = serviceSettings();
        settings.configUrls = {origin() + "/bucket-a/config.json", origin() + "/bucket-b/config.json"};
        return settings;
    }

    [[nodiscard]] std::unique_ptr<TovrinConfig> makeConfig(std::shared_ptr<SecretStore> secrets = {})
    {
        // Without an argument the config uses the fixture's own credential store; a test passes
        // another to replace it.
        auto config = std::make_unique<TovrinConfig>(*preferences_, secrets ? secrets : secrets_, settings());
        config->httpClient().setLimits(std::chrono::seconds(5), std::chrono::seconds(5));
        return config;
    }

    [[nodiscard]] QString origin() const { return QString::fromStdString(service_->origin()); }

    /// Switches a fault on; `extra` adds keys of the fault's JSON form.
    void fault(const QString &path, const char *kind, standin::JsonValue extra = standin::JsonValue::object())
    {
        extra["path"] = path.toStdString();
        extra["kind"] = kind;
        service_->addFault(standin::Fault::fromJson(extra));
    }

    /// "GET /path" for every request the stand-in saw.
    [[nodiscard]] QStringList seen() const
    {
        QStringList lines;
        for (const auto &request : service_->requests()) {
            lines << QString::fromStdString(request.method + " " + request.path);
        }
        return lines;
    }

    [[nodiscard]] std::optional<QString> storedText(const char *key)
    {
        return runTask(preferences_->getText(QString::fromLatin1(key)));
    }

    TempHome home_;
    std::shared_ptr<MemorySecretStore> secrets_;
    std::unique_ptr<standin::StandInService> service_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<TovrinConfig> config_;
};

} // namespace tovrin::test
