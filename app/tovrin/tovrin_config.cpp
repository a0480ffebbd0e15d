/*
 * Keeps the service document, the active API base and the sign-in record in memory and in two
 * stores, the preferences and the credential store. init() runs load() once to fill the members;
 * after that, changes go to memory and to the store, and a failed credential write still holds for
 * this run. fetchRemoteConfig() tries its sources in turn through fetchSource(), which opens a
 * sealed body with cipher(), and selectFastestApi() picks the base to use by probing a list such
 * as the one apiCandidates() gives. load() assigns the same members as the later calls, so init()
 * has to finish first.
 */
#include "tovrin/tovrin_config.h"

#include "base/common_print.h"
#include "base/json_read.h"
#include "common/settings/preferences.h"
#include "common/settings/secret_store.h"
#include "tovrin/tovrin_config_cipher.h"

#include <QCoroFuture>
#include <QNetworkReply>
#include <QPromise>
#include <QTimer>

namespace tovrin {

namespace {

/// The sign-in record of a stored text, or none when it is empty or unreadable.
std::optional<AuthData> storedAuthData(const std::optional<QString> &text)
{
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    try {
        const Json json = parseJson(*text);
        if (json.is_object()) {
            return AuthData::fromJson(json);
        }
    } catch (const std::exception &) {
        // Unreadable counts as absent; the text is a secret and stays unlogged.
    }
    return std::nullopt;
}

/// The document with only the addresses the service may be reached at.
TovrinRemoteConfig withAcceptedAddresses(TovrinRemoteConfig document)
{
    document.api = acceptedServiceAddresses(document.api, QStringLiteral("service API base"));
    document.backupOss = acceptedServiceAddresses(document.backupOss, QStringLiteral("service configuration backup"));
    return document;
}

} // namespace

// client_ takes its token from the member settings_, not from the moved-from parameter; this
// relies on settings_ being declared before client_ in the class. The loader captures this, so the
// object must stay where it is.
TovrinConfig::TovrinConfig(Preferences &preferences, std::shared_ptr<SecretStore> secrets, ServiceSettings settings)
    : preferences_(preferences)
    , secrets_(std::move(secrets))
    , settings_(std::move(settings))
    , client_(defaultConnectLimit, defaultReceiveLimit, {{"X-Tovrin-Client", settings_.clientToken.toUtf8()}})
    , initialised_([this]() { return load(); })
{
    settings_.configUrls
        = acceptedServiceAddresses(settings_.configUrls, QStringLiteral("service configuration address"));
}

TovrinConfig::~TovrinConfig() = default;

TovrinConfig &TovrinConfig::instance()
{
    static TovrinConfig config(Preferences::instance(),
        std::make_shared<QtKeychainSecretStore>(Preferences::keychainServiceName()), serviceSettings());
    return config;
}

QCoro::Task<void> TovrinConfig::init()
{
    co_await initialised_.value();
}

QString TovrinConfig::clean(const QString &address)
{
    // Trimming comes first, so a slash followed by blanks is still found: " base/ " gives "base",
    // and "/" gives an empty text.
    QString text = address.trimmed();
    if (text.endsWith(u'/')) {
        text.chop(1);
    }
    return text;
}

QStringList TovrinConfig::apiCandidates() const
{
    return remoteConfig_ ? remoteConfig_->api : QStringList();
}

QCoro::Task<bool> TovrinConfig::load()
{
    (void)co_await preferences_.isInit();
    const auto cached = co_await preferences_.getText(QString::fromLatin1(cachedRemoteConfigKey));
    if (cached && !cached->isEmpty()) {
        try {
            const Json json = parseJson(*cached);
            if (json.is_object()) {
                remoteConfig_ = withAcceptedAddresses(TovrinRemoteConfig::fromJson(json));
            }
        } catch (const std::exception &) {
            // No document is kept after a throw, but the stored text is not removed; it stays
            // until a fetch overwrites it.
            remoteConfig_.reset();
        }
    }
    activeApi_ = (co_await preferences_.getText(QString::fromLatin1(activeApiKey))).value_or(QString());
    if (!activeApi_.isEmpty()
        && acceptedServiceAddresses({activeApi_}, QStringLiteral("stored service API")).isEmpty()) {
        // Only memory is cleared; the stored text is checked and refused again at each start until
        // another base is stored.
        activeApi_.clear();
    }
    userEmail_ = (co_await preferences_.getText(QString::fromLatin1(userEmailKey))).value_or(QString());
    co_await loadAuthData();
    co_return true;
}

QCoro::Task<bool> TovrinConfig::finishPendingSignOut()
{
    const QString pending = QString::fromLatin1(signOutPendingKey);
    if (!(co_await preferences_.getText(pending))) {
        co_return true;
    }
    try {
        // The record goes before the mark: if the run ends between the two, the mark is still
        // there and the next start repeats the removal.
        co_await secrets_->remove(QString::fromLatin1(authDataEntry));
    } catch (const std::exception &error) {
        commonPrint.log(
            QStringLiteral("tovrin sign-out still not finished, signed out for this run: ") + errorText(error));
        co_return false;
    }
    (void)co_await preferences_.removeKey(pending);
    co_return true;
}

QCoro::Task<void> TovrinConfig::loadAuthData()
{
    const QString entry = QString::fromLatin1(authDataEntry);
    // Runs before the read, so a record whose sign-out is unfinished is not loaded; while its
    // removal fails, authData_ stays empty.
    if (!co_await finishPendingSignOut()) {
        co_return;
    }
    std::optional<QString> stored;
    try {
        stored = co_await secrets_->read(entry);
    } catch (const std::exception &error) {
        // Not the same as no record: nothing is deleted or moved, and the
        // next start reads again.
        commonPrint.log(QStringLiteral("tovrin sign-in read failed, signed out for this run: ") + errorText(error));
        co_return;
    }
    // A non-empty entry ends the search even when it is unreadable: authData_ is then empty and
    // the old preference copy is not consulted.
    if (stored && !stored->isEmpty()) {
        authData_ = storedAuthData(stored);
        co_return;
    }
    // A record an earlier installation kept in the preference store.
    const auto legacy = co_await preferences_.getText(entry);
    authData_ = storedAuthData(legacy);
    if (!authData_) {
        co_return;
    }
    try {
        // legacy has a value here, since storedAuthData() gives none for an absent text. The text
        // is moved as it was read, so fields that AuthData does not keep survive.
        co_await secrets_->write(entry, *legacy);
    } catch (const std::exception &error) {
        // The old copy stays and authData_ is already set: the user is signed in now, and the next
        // start tries the move again.
        commonPrint.log(QStringLiteral("tovrin sign-in move to the credential store failed: ") + errorText(error));
        co_return;
    }
    if (!co_await preferences_.removeKey(entry)) {
        commonPrint.log(QStringLiteral("tovrin sign-in moved; removing the old copy failed"));
    }
}

QCoro::Task<void> TovrinConfig::setActiveApi(QString address)
{
    // The rule is asked about what is kept: a text that cleans to empty (such
    // as "/") means no route, which is always allowed.
    const QString cleaned = clean(address);
    if (!cleaned.isEmpty() && acceptedServiceAddresses({cleaned}, QStringLiteral("service API base")).isEmpty()) {
        co_return;
    }
    co_await storeActiveApi(cleaned);
}

QCoro::Task<void> TovrinConfig::storeActiveApi(QString cleaned)
{
    activeApi_ = cleaned;
    co_await preferences_.setText(QString::fromLatin1(activeApiKey), cleaned);
}

QCoro::Task<bool> TovrinConfig::saveAuthData(AuthData record, QString email)
{
    authData_ = record;
    bool stored = true;
    try {
        // The mark is removed only once the write has gone through. Removed earlier, a failed
        // write would let the next start load the record of the user who had signed out.
        co_await secrets_->write(QString::fromLatin1(authDataEntry), toJsonText(record.toJson()));
        // The new record replaced the one an unfinished sign-out left.
        (void)co_await preferences_.removeKey(QString::fromLatin1(signOutPendingKey));
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("tovrin sign-in save failed, it holds for this run: ") + errorText(error));
        stored = false;
    }
    // Runs after a failed save too; the answer speaks only of the sign-in record.
    const QString trimmed = email.trimmed();
    if (!trimmed.isEmpty()) {
        userEmail_ = trimmed;
        co_await preferences_.setText(QString::fromLatin1(userEmailKey), trimmed);
    }
    co_return stored;
}

QCoro::Task<bool> TovrinConfig::clearAuthData()
{
    authData_.reset();
    const QString entry = QString::fromLatin1(authDataEntry);
    // The failure leaves the handler as a flag because C++ does not allow co_await inside a catch
    // block, and writing the mark needs one.
    bool removed = true;
    try {
        co_await secrets_->remove(entry);
    } catch (const std::exception &error) {
        commonPrint.log(
            QStringLiteral("tovrin sign-in removal failed, retried at the next start: ") + errorText(error));
        removed = false;
    }
    if (!removed) {
        // Without the mark the next start would read the record and sign the
        // user back in without a word.
        (void)co_await preferences_.setText(QString::fromLatin1(signOutPendingKey), QStringLiteral("1"));
    }
    // An old copy left by a move that never finished would sign the user in
    // again at the next start.
    co_await preferences_.removeKey(entry);
    co_return removed;
}

const TovrinConfigCipher *TovrinConfig::cipher()
{
    if (!cipherTried_) {
        cipherTried_ = true;
        if (const auto key = settings_.masterKeyBytes()) {
            cipher_ = std::make_unique<TovrinConfigCipher>(
                *key, settings_.encryptionLabel.toUtf8(), settings_.macLabel.toUtf8());
        }
    }
    return cipher_.get();
}

QCoro::Task<std::optional<TovrinRemoteConfig>> TovrinConfig::fetchSource(QString source)
{
    try {
        const HttpResponse response = co_await client_.send("GET", source);
        if (response.statusCode != 200 || response.body.isEmpty()) {
            co_return std::nullopt;
        }
        QString text = response.text();
        // Leading blanks are skipped only for the marker test; decrypt() trims the text itself.
        qsizetype start = 0;
        while (start < text.size() && text.at(start).isSpace()) {
            ++start;
        }
        if (QStringView(text).mid(start).startsWith(QLatin1String(TovrinConfigCipher::marker))) {
            const TovrinConfigCipher *opener = cipher();
            if (opener == nullptr) {
                co_return std::nullopt;
            }
            text = opener->decrypt(text);
        }
        const Json json = parseJson(text);
        TovrinRemoteConfig document
            = withAcceptedAddresses(TovrinRemoteConfig::fromJson(jr::object(json, "remote config")));
        // Checked after filtering, so a document whose bases were all refused is passed over
        // instead of replacing the current one.
        if (document.api.isEmpty()) {
            co_return std::nullopt;
        }
        co_return document;
    } catch (const std::exception &) {
        // One failed source is not worth a message: the next one is tried.
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<TovrinRemoteConfig>> TovrinConfig::fetchRemoteConfig()
{
    // Built in full before the first wait, so a change of remoteConfig_ meanwhile does not disturb
    // the loop. Sources A, B with backups B, C give A, B, C.
    QStringList sources;
    const auto addSource = [&sources](const QString &source) {
        if (!sources.contains(source)) {
            sources.append(source);
        }
    };
    for (const QString &source : settings_.configUrls) {
        addSource(source);
    }
    if (remoteConfig_) {
        for (const QString &source : remoteConfig_->backupOss) {
            addSource(source);
        }
    }
    for (const QString &source : sources) {
        auto document = co_await fetchSource(source);
        if (!document) {
            continue;
        }
        remoteConfig_ = document;
        lastFetchAdopted_ = true;
        co_await preferences_.setText(QString::fromLatin1(cachedRemoteConfigKey), toJsonText(document->toJson()));
        co_return document;
    }
    lastFetchAdopted_ = false;
    co_return std::optional<TovrinRemoteConfig>(remoteConfig_);
}

QCoro::Task<QString> TovrinConfig::selectFastestApi(QStringList candidates)
{
    if (candidates.isEmpty()) {
        co_return QString(activeApi_);
    }
    // "As listed": the stored address must be one of the entries unchanged.
    const QString fallback
        = !activeApi_.isEmpty() && candidates.contains(activeApi_) ? activeApi_ : clean(candidates.first());
    // A single candidate becomes active without a probe, whether or not it would answer.
    if (candidates.size() == 1) {
        co_await storeActiveApi(clean(candidates.first()));
        co_return QString(activeApi_);
    }

    // Settled once, by the first 200, by the last failure, or by the cap;
    // everything after that is ignored and the losers are aborted.
    struct Race {
        QPromise<QString> promise;
        // A QPointer turns null once its reply is deleted, so settle() can walk the list after
        // some replies are gone.
        QList<QPointer<QNetworkReply>> replies;
        QTimer cap;
        qsizetype failures = 0;
        qsizetype total = 0;
        bool settled = false;
    };
    // This coroutine holds the only lasting strong reference; the callbacks hold weak ones, so a
    // reply that finishes after the race is gone does nothing but free itself.
    auto race = std::make_shared<Race>();
    race->total = candidates.size();
    race->promise.start();
    QFuture<QString> result = race->promise.future();
    const auto settle = [weak = std::weak_ptr<Race>(race)](const QString &winner) {
        const auto state = weak.lock();
        if (!state || state->settled) {
            return;
        }
        // Set first: abort() below makes the losing replies emit finished, and their handlers must
        // already see the race as settled.
        state->settled = true;
        state->cap.stop();
        state->promise.addResult(winner);
        state->promise.finish();
        for (const QPointer<QNetworkReply> &reply : state->replies) {
            if (reply && reply->isRunning()) {
                reply->abort();
            }
        }
    };
    for (const QString &candidate : candidates) {
        const QString base = clean(candidate);
        QNetworkReply *reply = client_.start("GET", base + QStringLiteral("/api/v1/guest/comm/config"));
        race->replies.append(reply);
        QObject::connect(
            reply, &QNetworkReply::finished, reply, [reply, base, settle, fallback, weak = std::weak_ptr<Race>(race)] {
                // Comes before the early return so that losers are freed too; deletion waits for
                // the event loop, so the reply can still be read below.
                reply->deleteLater();
                const auto state = weak.lock();
                if (!state || state->settled) {
                    return;
                }
                bool won = false;
                try {
                    won = ServiceHttpClient::outcome(*reply).statusCode == 200;
                } catch (const std::exception &) {
                    won = false;
                }
                // With three candidates, two failures leave the race open and a 200 still wins; a
                // third failure makes 3 >= 3 and settles on the fallback.
                if (won) {
                    settle(base);
                } else if (++state->failures >= state->total) {
                    settle(fallback);
                }
            });
    }
    race->cap.setSingleShot(true);
    QObject::connect(&race->cap, &QTimer::timeout, [settle, fallback] { settle(fallback); });
    // Covers candidates that neither answer nor fail: the fallback is taken after raceLimit_, 6
    // seconds by default.
    race->cap.start(raceLimit_);

    const QString winner = co_await result;
    // The winner is either a cleaned base or the stored one unchanged, so it is kept as it is,
    // without the second cleaning setActiveApi() would do.
    co_await storeActiveApi(winner);
    co_return QString(activeApi_);
}

} // namespace tovrin
