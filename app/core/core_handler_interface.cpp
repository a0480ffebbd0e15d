/*
 * Turns typed requests into single core calls and typed records back out of the JSON answers. Each
 * operation builds its arguments, awaits the abstract invokeMethod with the JSON kind it is about
 * to read, and passes the result through answered() before touching it. From there the operations
 * differ in what a missing answer means: false, an empty value, no value, or an exception. Text
 * answers share invokeMessage, which throws when there is none. validateProfile and
 * getProxiesGroups are built from several of the other operations, so a change in those reaches
 * them too.
 */
#include "core/core_handler_interface.h"

#include "base/argument_error.h"
#include "base/common_print.h"
#include "base/constants.h"
#include "base/json_read.h"
#include "common/config/config_builder.h"
#include "common/config/group_building.h"
#include "common/files/file_ext.h"
#include "core/records/age_secret_key_required_exception.h"
#include "core/records/init_params.h"

#include <utility>

namespace tovrin {

namespace {

// A call that timed out gives no value, and a core that replied with null gives a JSON null. Both
// count as no answer, so callers may read the result as the kind they asked for once this returns
// true.
bool answered(const std::optional<Json> &result)
{
    return result.has_value() && !result->is_null();
}

/// The map items of a list, other items dropped; anything but a list gives
/// an empty list.
QList<Json> mapItemsOf(const Json &value)
{
    QList<Json> out;
    if (!value.is_array()) {
        return out;
    }
    for (const Json &item : value) {
        if (item.is_object()) {
            out.append(item);
        }
    }
    return out;
}

// Reads a required enum member by its name. A missing key is reported as a null of the wrong type,
// and a text that names no member throws ArgumentError with the key. jr::typeError must not
// return, because the code after it dereferences value.
template <typename E> E enumByName(const Json &answer, const char *key)
{
    const Json *value = jr::find(answer, key);
    if (value == nullptr || !value->is_string()) {
        jr::typeError(value == nullptr ? Json() : *value, "String", key);
    }
    const QString name = value->get<QString>();
    if (const auto member = fromName<E>(name)) {
        return *member;
    }
    throw ArgumentError(QStringLiteral("No enum value with that name: \"%1\"").arg(name), QString::fromUtf8(key));
}

} // namespace

CoreMethodException coreNoResponse(CoreMethod method)
{
    return CoreMethodException(
        QStringLiteral("no_response"), QStringLiteral("Core did not answer ") + enumName(method));
}

// Empty text is a real answer and is passed on. validateProfile depends on that, since empty text
// is how the core says a file is valid; only a time-out or a null throws here.
QCoro::Task<QString> CoreHandlerInterface::invokeMessage(CoreMethod method, std::optional<Json> arguments)
{
    const std::optional<Json> result
        = co_await invokeMethod(method, std::move(arguments), std::nullopt, JsonKind::string);
    if (!answered(result)) {
        throw coreNoResponse(method);
    }
    co_return result->get<QString>();
}

// Nobody awaits this task in resetTraffic, so an exception leaving it would have no receiver. It
// ends in the log instead. A time-out is not an exception and passes without a line from here.
QCoro::Task<void> CoreHandlerInterface::invokeUnobserved(CoreMethod method)
{
    try {
        co_await invokeMethod(method);
    } catch (const std::exception &error) {
        commonPrint.log(enumName(method) + QStringLiteral(" failed: ") + errorText(error));
    }
}

// False means either that the core said false or that it gave no answer; a caller cannot tell the
// two apart. Exceptions from invokeMethod still come through.
QCoro::Task<bool> CoreHandlerInterface::initClash(QString homeDir, std::int64_t version)
{
    const InitParams params{homeDir, version};
    const auto result = co_await invokeMethod(CoreMethod::initClash, params.toJson(), std::nullopt, JsonKind::boolean);
    co_return answered(result) && result->get<bool>();
}

QCoro::Task<bool> CoreHandlerInterface::isInit()
{
    const auto result = co_await invokeMethod(CoreMethod::getIsInit, std::nullopt, std::nullopt, JsonKind::boolean);
    co_return answered(result) && result->get<bool>();
}

QCoro::Task<QString> CoreHandlerInterface::setupConfig(SetupParams params)
{
    co_return co_await invokeMessage(CoreMethod::setupConfig, params.toJson());
}

QCoro::Task<QString> CoreHandlerInterface::updateConfig(UpdateParams params)
{
    co_return co_await invokeMessage(CoreMethod::updateConfig, params.toJson());
}

QCoro::Task<QString> CoreHandlerInterface::validateConfig(QString path)
{
    co_return co_await invokeMessage(CoreMethod::validateConfig, Json(path));
}

// Returns the decrypted text and leaves the file as it is. Writing it back is the step
// validateProfile adds.
QCoro::Task<QString> CoreHandlerInterface::decryptConfig(QString path, QString ageSecretKey)
{
    Json arguments = Json::object();
    arguments["path"] = path;
    arguments["age-secret-key"] = ageSecretKey;
    co_return co_await invokeMessage(CoreMethod::decryptConfig, std::move(arguments));
}

// A missing answer looks the same as a file without proxies: both give an empty list.
// validateProfile treats either as "nothing to convert".
QCoro::Task<QList<Json>> CoreHandlerInterface::convertProxies(QString path)
{
    const auto result = co_await invokeMethod(CoreMethod::convertProxies, Json(path), std::nullopt, JsonKind::array);
    co_return answered(result) ? mapItemsOf(*result) : QList<Json>();
}

QCoro::Task<QString> CoreHandlerInterface::validateProfile(QString path, QString ageSecretKey)
{
    // This step comes first because the later ones have the core read the file itself, by path.
    // Once the decrypted text has replaced the content, a second run finds a plain file and needs
    // no key. If decryption throws, the file has not been touched.
    if (co_await isAgeEncrypted(path)) {
        if (ageSecretKey.isEmpty()) {
            throw AgeSecretKeyRequiredException();
        }
        const QString decrypted = co_await decryptConfig(path, ageSecretKey);
        co_await safeWriteAsString(path, decrypted);
    }
    // Kept for later: if the conversion below leads nowhere, this complaint about the user's own
    // file is what the caller gets.
    const QString firstError = co_await validateConfig(path);
    if (firstError.isEmpty()) {
        co_return QString();
    }
    QList<Json> proxies;
    // Conversion is only an attempt at rescue, so its failure must not hide the validation error
    // that led here.
    try {
        proxies = co_await convertProxies(path);
    } catch (const std::exception &) {
        co_return firstError;
    }
    if (proxies.isEmpty()) {
        co_return firstError;
    }
    // Wraps the proxies in the smallest configuration that can hold them. Two converted proxies a
    // and b become a document whose only key, "proxies", lists a and b in that order.
    Json document = Json::object();
    document["proxies"] = Json::array();
    for (const Json &proxy : proxies) {
        document["proxies"].push_back(proxy);
    }
    const QByteArray yaml = co_await encodeYamlTask(std::move(document));
    // Replaces the file's former content, which is why it happens only after at least one proxy
    // was found. The second validation then judges the new content, and its verdict is the one
    // returned.
    co_await safeWriteAsString(path, QString::fromUtf8(yaml));
    co_return co_await validateConfig(path);
}

QCoro::Task<Json> CoreHandlerInterface::getConfig(QString path)
{
    const auto result = co_await invokeMethod(CoreMethod::getConfig, Json(path), std::nullopt, JsonKind::object);
    if (!answered(result)) {
        throw CoreMethodException(
            QStringLiteral("empty_result"), QStringLiteral("Core returned an empty config result"));
    }
    // The core names the rule list "rule"; the application reads "rules".
    Json config = *result;
    // Stays null when the core sent no "rule", so "rules" exists in the returned object either
    // way. The value has to be copied out before the erase, which invalidates the iterator. For
    // example, {"mode": m, "rule": [a, b]} becomes {"mode": m, "rules": [a, b]}; a "rules" key
    // already present is overwritten.
    Json rules;
    if (auto it = config.find("rule"); it != config.end()) {
        rules = *it;
        config.erase("rule");
    }
    config["rules"] = std::move(rules);
    co_return config;
}

// Unlike getConfig, this drops the "rule" entry instead of moving it to "rules". The path is
// returned with the base, so a caller with several requests running can match each result to its
// file.
QCoro::Task<ProfileBaseResult> CoreHandlerInterface::getProfileBase(QString path)
{
    const auto result = co_await invokeMethod(CoreMethod::getProfileBase, Json(path), std::nullopt, JsonKind::object);
    if (!answered(result)) {
        throw CoreMethodException(
            QStringLiteral("empty_result"), QStringLiteral("Core returned an empty profile base"));
    }
    ProfileBase base = ProfileBase::fromJson(*result);
    base.config.erase("rule");
    co_return ProfileBaseResult{std::move(base), path};
}

QCoro::Task<CompiledRuleSet> CoreHandlerInterface::compileRuleSet(QString name, QString url)
{
    Json arguments = Json::object();
    arguments["name"] = name;
    arguments["url"] = url;
    const auto result
        = co_await invokeMethod(CoreMethod::compileRuleSet, std::move(arguments), std::nullopt, JsonKind::object);
    if (!answered(result)) {
        throw coreNoResponse(CoreMethod::compileRuleSet);
    }
    // Both names must be present and known, or enumByName throws. The defaults in CompiledRuleSet
    // therefore never stand in for something the core failed to report.
    co_return CompiledRuleSet{
        enumByName<RuleProviderBehavior>(*result, "behavior"), enumByName<RuleProviderFormat>(*result, "format")};
}

QCoro::Task<ProxiesData> CoreHandlerInterface::getProxies()
{
    const auto result = co_await invokeMethod(CoreMethod::getProxies, std::nullopt, std::nullopt, JsonKind::object);
    co_return answered(result) ? ProxiesData::fromJson(*result) : ProxiesData();
}

// Fetches the proxies first, then hands them with the caller's delays, selections and sort order
// to toGroupsTask as one state. If the core does not answer, the groups are computed from an empty
// ProxiesData rather than failing. The parameters are taken by value because they must outlive the
// first co_await.
QCoro::Task<GroupList> CoreHandlerInterface::getProxiesGroups(
    QString defaultTestUrl, GroupDelayMap delayMap, GroupSelectedMap selectedMap, ProxiesSortType sortType)
{
    ComputeGroupsState state;
    state.proxiesData = co_await getProxies();
    state.sortType = sortType;
    state.delayMap = std::move(delayMap);
    state.selectedMap = std::move(selectedMap);
    state.defaultTestUrl = defaultTestUrl;
    co_return co_await toGroupsTask(std::move(state));
}

// No answer reads as a default Traffic, so a caller that polls gets a value even when the core is
// slow.
QCoro::Task<Traffic> CoreHandlerInterface::getTraffic(bool onlyStatisticsProxy)
{
    const auto result
        = co_await invokeMethod(CoreMethod::getTraffic, Json(onlyStatisticsProxy), std::nullopt, JsonKind::object);
    co_return answered(result) ? Traffic::fromJson(*result) : Traffic();
}

QCoro::Task<Traffic> CoreHandlerInterface::getTotalTraffic(bool onlyStatisticsProxy)
{
    const auto result
        = co_await invokeMethod(CoreMethod::getTotalTraffic, Json(onlyStatisticsProxy), std::nullopt, JsonKind::object);
    co_return answered(result) ? Traffic::fromJson(*result) : Traffic();
}

void CoreHandlerInterface::resetTraffic()
{
    // The task runs on its own; its frame lives until the call has ended.
    invokeUnobserved(CoreMethod::resetTraffic);
}

QCoro::Task<bool> CoreHandlerInterface::startListener()
{
    const auto result = co_await invokeMethod(CoreMethod::startListener, std::nullopt, std::nullopt, JsonKind::boolean);
    co_return answered(result) && result->get<bool>();
}

QCoro::Task<bool> CoreHandlerInterface::stopListener()
{
    const auto result = co_await invokeMethod(CoreMethod::stopListener, std::nullopt, std::nullopt, JsonKind::boolean);
    co_return answered(result) && result->get<bool>();
}

// Two limits are at work. The core is told to give up its test after 8000 ms, while the call
// itself uses 30 s, so a core that is merely reporting a slow proxy has time to say so. No value
// means no answer came, which is different from a Delay that reports a failed test.
QCoro::Task<std::optional<Delay>> CoreHandlerInterface::getDelay(QString testUrl, QString proxyName)
{
    Json arguments = Json::object();
    arguments["proxy-name"] = proxyName;
    arguments["timeout"] = kDelayTestTimeoutMs;
    arguments["test-url"] = testUrl;
    const auto result
        = co_await invokeMethod(CoreMethod::asyncTestDelay, std::move(arguments), kDelayTimeout, JsonKind::object);
    if (!answered(result)) {
        co_return std::nullopt;
    }
    co_return Delay::fromJson(*result);
}

// The answer's value is ignored, but its kind is still checked: anything other than a boolean or
// null fails the call. A time-out goes unnoticed, so returning does not prove that the core did
// it.
QCoro::Task<void> CoreHandlerInterface::resetConnections()
{
    co_await invokeMethod(CoreMethod::resetConnections, std::nullopt, std::nullopt, JsonKind::boolean);
}

QCoro::Task<void> CoreHandlerInterface::closeConnections()
{
    co_await invokeMethod(CoreMethod::closeConnections, std::nullopt, std::nullopt, JsonKind::boolean);
}

QCoro::Task<ChangeProxyResult> CoreHandlerInterface::changeProxy(ChangeProxyParams params)
{
    const auto result = co_await invokeMethod(CoreMethod::changeProxy, params.toJson(), std::nullopt, JsonKind::object);
    // There is no neutral default for a change that may or may not have happened, so silence is
    // raised as an error.
    if (!answered(result)) {
        throw coreNoResponse(CoreMethod::changeProxy);
    }
    co_return ChangeProxyResult::fromJson(*result);
}

QCoro::Task<QList<ExternalProvider>> CoreHandlerInterface::getExternalProviders()
{
    const auto result
        = co_await invokeMethod(CoreMethod::getExternalProviders, std::nullopt, std::nullopt, JsonKind::array);
    QList<ExternalProvider> providers;
    if (!answered(result)) {
        co_return providers;
    }
    // Items that are not objects are skipped, but an exception while reading one object ends the
    // whole call, without a partial list.
    for (const Json &item : mapItemsOf(*result)) {
        providers.append(ExternalProvider::fromJson(item));
    }
    co_return providers;
}

QCoro::Task<std::optional<ExternalProvider>> CoreHandlerInterface::getExternalProvider(QString name)
{
    const auto result
        = co_await invokeMethod(CoreMethod::getExternalProvider, Json(name), std::nullopt, JsonKind::object);
    if (!answered(result)) {
        co_return std::nullopt;
    }
    co_return ExternalProvider::fromJson(*result);
}

QCoro::Task<QString> CoreHandlerInterface::clearEffect(std::int64_t profileId)
{
    co_return co_await invokeMessage(CoreMethod::clearEffect, Json(profileId));
}

// No links means no call. Otherwise the answer must have one item per link, since results are
// matched by position alone: three links answered by two items could not be assigned and count as
// no answer. A link whose item is not a list keeps its place as an empty list.
QCoro::Task<QList<QList<Json>>> CoreHandlerInterface::decodeShareLinks(QStringList links)
{
    QList<QList<Json>> decoded;
    if (links.isEmpty()) {
        co_return decoded;
    }
    Json arguments = Json::array();
    for (const QString &link : links) {
        arguments.push_back(link);
    }
    const auto result
        = co_await invokeMethod(CoreMethod::decodeShareLinks, std::move(arguments), std::nullopt, JsonKind::array);
    if (!answered(result) || static_cast<qsizetype>(result->size()) != links.size()) {
        throw coreNoResponse(CoreMethod::decodeShareLinks);
    }
    for (const Json &item : *result) {
        decoded.append(mapItemsOf(item));
    }
    co_return decoded;
}

QCoro::Task<std::optional<RouteSnapshot>> CoreHandlerInterface::watchRoute(bool enable)
{
    const auto result = co_await invokeMethod(CoreMethod::watchRoute, Json(enable), std::nullopt, JsonKind::object);
    if (!answered(result)) {
        co_return std::nullopt;
    }
    co_return RouteSnapshot::fromJson(*result);
}

// The time to wait is derived by coreGuardFor from the timeout inside the parameters, so changing
// that timeout changes both what the core is told and how long this side waits.
QCoro::Task<std::optional<OutboundIpResult>> CoreHandlerInterface::outboundIp(OutboundIpParams params)
{
    const auto result = co_await invokeMethod(
        CoreMethod::outboundIp, params.toJson(), coreGuardFor(params.timeout), JsonKind::object);
    if (!answered(result)) {
        co_return std::nullopt;
    }
    co_return OutboundIpResult::fromJson(*result);
}

} // namespace tovrin
