#pragma once

#include "base/json.h"
#include "enum/enum.h"

#include <QString>

#include <exception>
#include <optional>

namespace tovrin {

/// The methods of the core protocol, in the protocol's order. Every incoming
/// "method" is compared with all of them, including those never sent.
enum class CoreMethod {
    message,
    initClash,
    getIsInit,
    forceGc,
    shutdown,
    validateConfig,
    decryptConfig,
    validateProxies,
    validateFilters,
    convertProxies,
    encodeShareLinks,
    decodeShareLinks,
    updateConfig,
    getConfig,
    getProfileBase,
    getProfileOutbounds,
    buildProfile,
    dumpRuleSet,
    compileRuleSet,
    getProxies,
    changeProxy,
    getTraffic,
    getTotalTraffic,
    resetTraffic,
    asyncTestDelay,
    probe,
    outboundIp,
    serviceCheck,
    getConnections,
    getConnectionCount,
    closeConnections,
    resetConnections,
    closeConnection,
    getExternalProviders,
    getExternalProvider,
    updateGeoData,
    updateExternalProvider,
    sideLoadExternalProvider,
    startLog,
    stopLog,
    startListener,
    stopListener,
    getMemoryStats,
    crash,
    setupConfig,
    clearEffect,
    updateDns,
    watchRoute
};
template <> struct EnumInfo<CoreMethod> {
    using E = CoreMethod;
    static constexpr std::string_view typeName = "CoreMethod";
    static constexpr std::array table{
        TOVRIN_MEMBER(message),
        TOVRIN_MEMBER(initClash),
        TOVRIN_MEMBER(getIsInit),
        TOVRIN_MEMBER(forceGc),
        TOVRIN_MEMBER(shutdown),
        TOVRIN_MEMBER(validateConfig),
        TOVRIN_MEMBER(decryptConfig),
        TOVRIN_MEMBER(validateProxies),
        TOVRIN_MEMBER(validateFilters),
        TOVRIN_MEMBER(convertProxies),
        TOVRIN_MEMBER(encodeShareLinks),
        TOVRIN_MEMBER(decodeShareLinks),
        TOVRIN_MEMBER(updateConfig),
        TOVRIN_MEMBER(getConfig),
        TOVRIN_MEMBER(getProfileBase),
        TOVRIN_MEMBER(getProfileOutbounds),
        TOVRIN_MEMBER(buildProfile),
        TOVRIN_MEMBER(dumpRuleSet),
        TOVRIN_MEMBER(compileRuleSet),
        TOVRIN_MEMBER(getProxies),
        TOVRIN_MEMBER(changeProxy),
        TOVRIN_MEMBER(getTraffic),
        TOVRIN_MEMBER(getTotalTraffic),
        TOVRIN_MEMBER(resetTraffic),
        TOVRIN_MEMBER(asyncTestDelay),
        TOVRIN_MEMBER(probe),
        TOVRIN_MEMBER(outboundIp),
        TOVRIN_MEMBER(serviceCheck),
        TOVRIN_MEMBER(getConnections),
        TOVRIN_MEMBER(getConnectionCount),
        TOVRIN_MEMBER(closeConnections),
        TOVRIN_MEMBER(resetConnections),
        TOVRIN_MEMBER(closeConnection),
        TOVRIN_MEMBER(getExternalProviders),
        TOVRIN_MEMBER(getExternalProvider),
        TOVRIN_MEMBER(updateGeoData),
        TOVRIN_MEMBER(updateExternalProvider),
        TOVRIN_MEMBER(sideLoadExternalProvider),
        TOVRIN_MEMBER(startLog),
        TOVRIN_MEMBER(stopLog),
        TOVRIN_MEMBER(startListener),
        TOVRIN_MEMBER(stopListener),
        TOVRIN_MEMBER(getMemoryStats),
        TOVRIN_MEMBER(crash),
        TOVRIN_MEMBER(setupConfig),
        TOVRIN_MEMBER(clearEffect),
        TOVRIN_MEMBER(updateDns),
        TOVRIN_MEMBER(watchRoute),
    };
};
static_assert(enumTableInOrder<CoreMethod>());
static_assert(EnumInfo<CoreMethod>::table.size() == 48);

/// @brief A request to the core, or a callback from it. Written with
/// "arguments" always present (null when there are none).
struct CoreMethodCall {
    std::optional<QString> id;
    CoreMethod method = CoreMethod::message;
    Json arguments;

    bool operator==(const CoreMethodCall &) const = default;
    /// "id" (left out when absent), "method", "arguments".
    [[nodiscard]] Json toJson() const;
    /// Strict: "id" must be text when present, "method" one of the 48 names.
    [[nodiscard]] static CoreMethodCall fromJson(const Json &json);
};

/// @brief The error object of a response.
struct CoreMethodError {
    QString code;
    QString message;
    Json details;

    bool operator==(const CoreMethodError &) const = default;
    [[nodiscard]] Json toJson() const;
};

/// @brief An answer of the core: the result, the core's error, or the path
/// of a spill file that holds the whole answer.
struct CoreMethodResponse {
    std::optional<QString> id;
    Json result;
    std::optional<CoreMethodError> error;
    std::optional<QString> file;

    bool operator==(const CoreMethodResponse &) const = default;
    /// "id", "result" (always), "error" and "file" when present.
    [[nodiscard]] Json toJson() const;
    /// Strict: "id" and "file" must be text when present; "error" is read
    /// only when it is an object, and then its "code" and "message" must be
    /// text.
    [[nodiscard]] static CoreMethodResponse fromJson(const Json &json);
    /// The same, moving the (possibly large) result out of `json`.
    [[nodiscard]] static CoreMethodResponse fromJson(Json &&json);
};

/// The level a failed core call is logged at: debug for a time-out or an
/// unavailable core, warning for anything else.
[[nodiscard]] LogLevel coreFailureLogLevel(const std::exception_ptr &error);

} // namespace tovrin
