#include "common/settings/preferences.h"

#include "base/common_print.h"
#include "base/json_read.h"
#include "common/async/resolve_once.h"
#include "common/async/serial_chain.h"
#include "common/files/app_path.h"
#include "common/files/file_ext.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {

namespace {

const QString configKey = QStringLiteral("config");
const QString clashConfigKey = QStringLiteral("clash_config");
const QString systemDnsRecordKey = QStringLiteral("system_dns_record");
const QString versionKey = QStringLiteral("version");
const QString upgradeVersionKey = QStringLiteral("upgradeVersion");

/// Where a secret sits inside the settings document's map.
struct SecretPlace {
    const char *entry;
    std::initializer_list<std::string_view> parents;
    std::string_view key;
};

const SecretPlace secretPlaces[] = {
    {Preferences::controllerSecretEntry, {"patchClashConfig"}, "secret"},
    {Preferences::inboundPasswordEntry, {"networkProps", "authentication"}, "password"},
};

/// The object that holds the secret, or nullptr when the document has none.
Json *secretParent(Json &config, const SecretPlace &place)
{
    Json *node = &config;
    for (std::string_view key : place.parents) {
        if (!node->is_object()) {
            return nullptr;
        }
        const auto it = node->find(key);
        if (it == node->end()) {
            return nullptr;
        }
        node = &*it;
    }
    return node->is_object() ? node : nullptr;
}

/// The text stored under the key, or none. Anything but a text is damage.
std::optional<QString> readText(const QSettings &store, const QString &key)
{
    const QVariant value = store.value(key);
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    if (value.typeId() != QMetaType::QString) {
        throw PreferencesError("the value under \"" + key.toStdString() + "\" is not a text");
    }
    return value.toString();
}

/// The JSON map stored under the key, or none when absent or null.
std::optional<Json> readJsonMap(const QSettings &store, const QString &key)
{
    const auto text = readText(store, key);
    if (!text) {
        return std::nullopt;
    }
    Json value = parseJson(*text);
    if (value.is_null()) {
        return std::nullopt;
    }
    if (!value.is_object()) {
        throw PreferencesError(
            "the JSON under \"" + key.toStdString() + "\" is a " + value.type_name() + ", not a map");
    }
    return value;
}

std::int64_t readInteger(const QSettings &store, const QString &key)
{
    const QVariant value = store.value(key);
    if (!value.isValid() || value.isNull()) {
        return 0;
    }
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || value.typeId() == QMetaType::Bool || value.typeId() == QMetaType::Double) {
        throw PreferencesError("the value under \"" + key.toStdString() + "\" is not an integer");
    }
    return number;
}

/// QSettings reads and saves through a symbolic link at its path (the save
/// lands in the link's target): a link there goes before the store opens or
/// saves, so the store always has a file of its own. False when a link is
/// there and cannot be removed.
bool replaceLink(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status { };
    if (::lstat(native.constData(), &status) != 0 || !S_ISLNK(status.st_mode)) {
        return true;
    }
    if (::unlink(native.constData()) != 0) {
        return false;
    }
    commonPrint.log(QStringLiteral("preferences: the symbolic link at ") + path
        + QStringLiteral(" was replaced by a file of its own"));
    return true;
}

/// Owner-only, set through a descriptor that never follows a link.
void makeOwnerOnly(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        (void)::fchmod(fd, S_IRUSR | S_IWUSR);
        ::close(fd);
    }
}

} // namespace

/// What the preferences hold between calls. Every call keeps it alive until
/// it ends: a save still waiting on the credential store when its
/// Preferences goes (a settings screen started over anew) ends on this
/// instead of on freed memory.
struct Preferences::State {
    State(Opener open, std::shared_ptr<SecretStore> secretStore);

    /// The open store, renewed after a failed write; null when it could not
    /// be opened.
    [[nodiscard]] QCoro::Task<std::shared_ptr<QSettings>> store();
    QCoro::Task<void> fillSecrets(Json &config);
    /// Keeps each secret in its credential-store entry and blanks its place
    /// in the map. `values` holds the secrets in the order of the entries.
    QCoro::Task<void> moveSecretsOut(Json &config, QStringList values);
    /// Writes one document after every write asked for before it.
    QCoro::Task<bool> writeDocument(Json config, QStringList values);
    QCoro::Task<bool> writeDocumentNow(Json config, QStringList values);
    /// Copies the store's file aside after a damaged read (once per run).
    QCoro::Task<void> keepDamagedCopy(QSettings &store);

    std::shared_ptr<SecretStore> secrets;
    /// Credential-store entries whose stored value this run read or wrote.
    QSet<QString> knownSecrets;
    bool damagedCopyKept = false;
    /// Resolves to null when the store could not be opened; that outcome
    /// holds for the process.
    ResolveOnce<std::shared_ptr<QSettings>> opening;
    /// Takes the opened store's place after a failed write (see store()).
    std::shared_ptr<QSettings> reopened;
    /// The writes, one at a time in call order: each waits on the credential
    /// store, and an older document answered late must not land over a newer.
    SerialChain writes;
};

Preferences::State::State(Opener open, std::shared_ptr<SecretStore> secretStore)
    : secrets(std::move(secretStore))
    , opening([open = std::move(open)]() -> QCoro::Task<std::shared_ptr<QSettings>> {
        try {
            co_return co_await open();
        } catch (const std::exception &error) {
            commonPrint.log(QStringLiteral("open preferences failed: ") + errorText(error));
        } catch (...) {
            commonPrint.log(QStringLiteral("open preferences failed: unknown error"));
        }
        co_return std::shared_ptr<QSettings>();
    })
{
}

Preferences::Preferences(Opener open, std::shared_ptr<SecretStore> secrets)
    : state_(std::make_shared<State>(std::move(open), std::move(secrets)))
{
}

Preferences::~Preferences() = default;

Preferences &Preferences::instance()
{
    static Preferences instance(
        []() -> QCoro::Task<std::shared_ptr<QSettings>> {
            co_return co_await openIniFile(co_await appPath().sharedPreferencesPath());
        },
        std::make_shared<QtKeychainSecretStore>(keychainServiceName()));
    return instance;
}

QString Preferences::keychainServiceName()
{
    const QString chosen = qEnvironmentVariable("TOVRIN_KEYCHAIN_SERVICE");
    return chosen.isEmpty() ? QString::fromLatin1(keychainService) : chosen;
}

QCoro::Task<std::shared_ptr<QSettings>> Preferences::openIniFile(QString path)
{
    const QFileInfo info(path);
    makePrivateDirectories(info.absolutePath());
    if (!replaceLink(path)) {
        throw PreferencesError(std::string("cannot replace the symbolic link at ") + path.toStdString());
    }
    auto store = std::make_shared<QSettings>(path, QSettings::IniFormat);
    if (store->status() != QSettings::NoError) {
        throw PreferencesError(std::string("cannot read ") + path.toStdString()
            + (store->status() == QSettings::FormatError ? ": it is not a preference file" : ": access denied"));
    }
    co_return store;
}

QCoro::Task<std::shared_ptr<QSettings>> Preferences::State::store()
{
    const std::shared_ptr<QSettings> opened = co_await opening.value();
    if (opened == nullptr) {
        co_return opened;
    }
    std::shared_ptr<QSettings> current = reopened != nullptr ? reopened : opened;
    if (current->status() != QSettings::NoError) {
        // QSettings keeps reporting its first error for good, so the object
        // that failed would call every later write a failure, even once the
        // file can be written again. A fresh one over the same file starts
        // clean (Qt keeps one cache per file, so nothing pending is lost).
        reopened = std::make_shared<QSettings>(current->fileName(), current->format());
        current = reopened;
    }
    co_return current;
}

bool Preferences::commit(QSettings &store)
{
    const QString file = store.fileName();
    const bool ini = store.format() == QSettings::IniFormat;
    if (ini && !replaceLink(file)) {
        return false;
    }
    store.sync();
    // The store may hold the service client's tokens: owner-only.
    if (ini) {
        makeOwnerOnly(file);
    }
    return store.status() == QSettings::NoError;
}

void Preferences::commitOrThrow(QSettings &store, const QString &key)
{
    if (!commit(store)) {
        throw PreferencesError("writing \"" + key.toStdString() + "\" to the preference store failed");
    }
}

QCoro::Task<bool> Preferences::isInit()
{
    const std::shared_ptr<State> state = state_;
    co_return (co_await state->store()) != nullptr;
}

QCoro::Task<void> Preferences::State::fillSecrets(Json &config)
{
    for (const SecretPlace &place : secretPlaces) {
        Json *parent = secretParent(config, place);
        if (parent == nullptr) {
            continue;
        }
        const auto it = parent->find(place.key);
        const bool missing
            = it == parent->end() || it->is_null() || (it->is_string() && it->get_ref<const std::string &>().empty());
        const QString entry = QString::fromLatin1(place.entry);
        if (!missing) {
            // A secret still in the text (saved before secrets moved out) is
            // used as read; the next save moves it.
            knownSecrets.insert(entry);
            continue;
        }
        std::optional<QString> secret;
        try {
            secret = co_await secrets->read(entry);
            knownSecrets.insert(entry);
        } catch (const std::exception &error) {
            // The rest of the document is still good: losing it over a locked
            // keyring would reset every setting. The empty place is not the
            // secret, so saves must not take it for one.
            knownSecrets.remove(entry);
            commonPrint.log(QStringLiteral("read secret %1 failed: %2").arg(entry, errorText(error)));
        }
        if (secret) {
            (*parent)[place.key] = *secret;
        }
    }
}

QCoro::Task<void> Preferences::State::moveSecretsOut(Json &config, QStringList values)
{
    for (std::size_t i = 0; i < std::size(secretPlaces); ++i) {
        const SecretPlace &place = secretPlaces[i];
        const QString entry = QString::fromLatin1(place.entry);
        const QString secret = values.value(static_cast<qsizetype>(i));
        try {
            if (secret.isEmpty()) {
                // Empty may only mean "never read" (a default document, a
                // damaged one, a locked keyring): removing it then would lose
                // the stored secret for good.
                if (knownSecrets.contains(entry)) {
                    co_await secrets->remove(entry);
                }
            } else {
                co_await secrets->write(entry, secret);
                knownSecrets.insert(entry);
            }
        } catch (const std::exception &error) {
            // The text never carries the secret, even when it cannot be kept.
            commonPrint.log(QStringLiteral("save secret %1 failed: %2").arg(entry, errorText(error)));
        }
        if (Json *parent = secretParent(config, place)) {
            (*parent)[place.key] = "";
        }
    }
}

QCoro::Task<std::optional<Json>> Preferences::getConfigMap()
{
    const std::shared_ptr<State> state = state_;
    const std::shared_ptr<QSettings> settings = co_await state->store();
    if (settings == nullptr) {
        co_return std::nullopt;
    }
    std::optional<Json> config;
    QString failure;
    try {
        config = readJsonMap(*settings, configKey);
        if (config) {
            co_await state->fillSecrets(*config);
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
        config.reset();
    }
    if (!failure.isNull()) {
        commonPrint.log(QStringLiteral("getConfigMap error ") + failure);
        co_await state->keepDamagedCopy(*settings);
    }
    co_return config;
}

QCoro::Task<void> Preferences::State::keepDamagedCopy(QSettings &store)
{
    const QString file = store.fileName();
    if (damagedCopyKept || store.format() != QSettings::IniFormat || !QFileInfo::exists(file)) {
        co_return;
    }
    damagedCopyKept = true;
    const QString copy = file + QStringLiteral(".damaged-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
    try {
        co_await safeCopy(file, copy);
        commonPrint.log(QStringLiteral("damaged preferences kept as ") + copy);
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("damaged preferences could not be kept: ") + errorText(error));
    }
}

QCoro::Task<bool> Preferences::saveConfig(Config config)
{
    const std::shared_ptr<State> state = state_;
    QStringList secrets;
    secrets << config.patchClashConfig.secret << config.networkProps.authentication.password;
    co_return co_await state->writeDocument(config.toJson(), secrets);
}

QCoro::Task<bool> Preferences::saveConfigMap(Json config)
{
    const std::shared_ptr<State> state = state_;
    QStringList secrets;
    for (const SecretPlace &place : secretPlaces) {
        const Json *parent = secretParent(config, place);
        const Json *value = parent ? jr::find(*parent, place.key) : nullptr;
        secrets.append(value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString());
    }
    co_return co_await state->writeDocument(std::move(config), secrets);
}

QCoro::Task<bool> Preferences::State::writeDocument(Json config, QStringList values)
{
    bool written = false;
    // Named, not a temporary of the co_await: g++ 12 destroys a lambda's
    // captures made in a co_await expression twice.
    std::function<QCoro::Task<>()> job
        = [this, &written, config = std::move(config), values = std::move(values)]() mutable -> QCoro::Task<> {
        written = co_await writeDocumentNow(std::move(config), std::move(values));
    };
    co_await writes.enqueue(std::move(job));
    co_return written;
}

QCoro::Task<bool> Preferences::State::writeDocumentNow(Json config, QStringList values)
{
    const std::shared_ptr<QSettings> settings = co_await store();
    if (settings == nullptr) {
        co_return false;
    }
    bool damaged = false;
    try {
        (void)readJsonMap(*settings, configKey);
    } catch (const std::exception &) {
        // Saved over before anything read it: the copy is all that is left.
        damaged = true;
    }
    if (damaged) {
        co_await keepDamagedCopy(*settings);
    }
    co_await moveSecretsOut(config, values);
    const QVariant before = settings->value(configKey);
    settings->setValue(configKey, toJsonText(config));
    if (commit(*settings)) {
        co_return true;
    }
    // Left pending, the refused document would reach the file with the next
    // write of any other key, after the caller has given it up.
    if (before.isValid()) {
        settings->setValue(configKey, before);
    } else {
        settings->remove(configKey);
    }
    co_return false;
}

QCoro::Task<std::optional<Json>> Preferences::getClashConfigMap()
{
    const std::shared_ptr<State> state = state_;
    const std::shared_ptr<QSettings> settings = co_await state->store();
    if (settings == nullptr) {
        co_return std::nullopt;
    }
    try {
        co_return readJsonMap(*settings, clashConfigKey);
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("getClashConfigMap error ") + errorText(error));
    }
    co_await state->keepDamagedCopy(*settings);
    co_return std::nullopt;
}

QCoro::Task<void> Preferences::clearClashConfig()
{
    const std::shared_ptr<State> state = state_;
    const std::shared_ptr<QSettings> settings = co_await state->store();
    if (settings == nullptr) {
        co_return;
    }
    try {
        settings->remove(clashConfigKey);
        commitOrThrow(*settings, clashConfigKey);
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("clearClashConfig error ") + errorText(error));
    }
}

QCoro::Task<std::optional<SystemDnsRecord>> Preferences::getSystemDnsRecord()
{
    const std::shared_ptr<State> state = state_;
    const std::shared_ptr<QSettings> settings = co_await state->store();
    if (settings == nullptr) {
        co_return std::nullopt;
    }
    bool damaged = false;
    try {
        const auto text = readText(*settings, systemDnsRecordKey);
        if (text) {
            co_return SystemDnsRecord::fromJson(parseJson(*text));
        }
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("getSystemDnsRecord error ") + errorText(error));
        damaged = true;
    }
    if (damaged) {
        co_await state->keepDamagedCopy(*settings);
    }
    co_return std::nullopt;
}

QCoro::Task<void> Preferences::saveSystemDnsRecord(SystemDnsRecord record)
{
    const std::shared_ptr<State> state = state_;
    const std::shared_ptr<QSettings> settings = co_await state->store();
    if (settings == nullptr) {
        co_return;
    }
    settings->setValue(systemDnsRecordKey, toJsonText(record.toJson()));
    commitOrThrow(*settings, systemDnsRecordKey);
}

QCoro::Task<void> Preferences::clearSystemDnsRecord()
{
    const std::shared_ptr<State> state = state_;
    const std::shared_ptr<QSettings> settings = co_await state->store();
    if (settings == nullptr) {
        co_return;
    }
    settings->remove(systemDnsRecordKey);
    commitOrThrow(*settings, systemDnsRecordKey);
}

QCoro::Task<std::int64_t> Preferences::getVersion()
{
    const std::shared_ptr<State> state = state_;
    const std::shared_ptr<QSettings> settings = co_await state->store();
    co_return settings == nullptr ? 0 : readInteger(*settings, versionKey);
}

QCoro::Task<void> Preferences::setVersion()
{
    const std::shared_ptr<State> state = state_;
    const std::shared_ptr<QSettings> settings = co_await state->store();
    if (settings == nullptr) {
        co_return;
    }
    settings->setValue(versionKey, qlonglong(currentVersion));
    commitOrThrow(*settings, versionKey);
}

QCoro::Task<std::int64_t> Preferences::getUpgradeVersion()
{
    const std::shared_ptr<State> state = state_;
    const std::shared_ptr<QSettings> settings = co_await state->store();
    co_return settings == nullptr ? 0 : readInteger(*settings, upgradeVersionKey);
}

QCoro::Task<void> Preferences::setUpgradeVersion()
{
    const std::shared_ptr<State> state = state_;
    const std::shared_ptr<QSettings> settings = co_await state->store();
    if (settings == nullptr) {
        co_return;
    }
    settings->setValue(upgradeVersionKey, qlonglong(currentUpgradeVersion));
    commitOrThrow(*settings, upgradeVersionKey);
}

QCoro::Task<void> Preferences::clearPreferences()
{
    const std::shared_ptr<State> state = state_;
    const std::shared_ptr<QSettings> settings = co_await state->store();
    if (settings == nullptr) {
        co_return;
    }
    settings->clear();
    commitOrThrow(*settings, QStringLiteral("(every key)"));
    for (const SecretPlace &place : secretPlaces) {
        co_await state->secrets->remove(QString::fromLatin1(place.entry));
    }
    // Clearing the application's data signs the user out of the service.
    co_await state->secrets->remove(QString::fromLatin1(serviceSignInEntry));
}

QCoro::Task<std::optional<QString>> Preferences::getText(QString key)
{
    const std::shared_ptr<State> state = state_;
    const std::shared_ptr<QSettings> settings = co_await state->store();
    if (settings == nullptr) {
        co_return std::nullopt;
    }
    const QVariant value = settings->value(key);
    if (!value.isValid() || value.isNull() || value.typeId() != QMetaType::QString) {
        co_return std::nullopt;
    }
    co_return value.toString();
}

QCoro::Task<bool> Preferences::setText(QString key, QString value)
{
    const std::shared_ptr<State> state = state_;
    const std::shared_ptr<QSettings> settings = co_await state->store();
    if (settings == nullptr) {
        co_return false;
    }
    // Each write rewrites and syncs the whole file on the caller's thread:
    // a value that is already stored (a document refreshed unchanged, the
    // same address chosen again) costs none.
    if (settings->contains(key) && settings->value(key) == QVariant(value)) {
        co_return true;
    }
    settings->setValue(key, value);
    if (!commit(*settings)) {
        commonPrint.log(QStringLiteral("writing preference %1 failed").arg(key));
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> Preferences::removeKey(QString key)
{
    const std::shared_ptr<State> state = state_;
    const std::shared_ptr<QSettings> settings = co_await state->store();
    if (settings == nullptr) {
        co_return false;
    }
    if (!settings->contains(key)) {
        co_return true;
    }
    settings->remove(key);
    if (!commit(*settings)) {
        commonPrint.log(QStringLiteral("removing preference %1 failed").arg(key));
        co_return false;
    }
    co_return true;
}

} // namespace tovrin
