#pragma once

#include "models/ip_info.h"
#include "models/traffic.h"
#include "tovrin/views/tovrin_home_state.h"

#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <cstdint>
#include <optional>

namespace tovrin {

class OutboundIpProbe;

/// What the world-map home shows besides the facts of both homes.
struct TovrinMapHomeFacts {
    /// The outbound address of the current route, when known.
    std::optional<IpInfo> outboundIp;
    /// The newest per-second traffic sample.
    std::optional<Traffic> newest;
    /// The node in use's delay under the first offered group's test URL.
    std::optional<std::int64_t> delay;

    bool operator==(const TovrinMapHomeFacts &) const = default;
};

extern const Provider<TovrinMapHomeFacts> tovrinMapHomeFactsProvider;

/// The country the map highlights: the outbound country in upper case while
/// running, else none (the empty text).
[[nodiscard]] QString mapHighlightCode(bool running, const std::optional<IpInfo> &outboundIp);

/// The latency column's value: "-" for none and below 1, else the
/// milliseconds.
[[nodiscard]] QString mapDelayText(std::optional<std::int64_t> delay);

/// @brief The state of the world-map home `TovrinMapHome`: the connect
/// button's toggle (sign-in sheet, plans page), the outbound-IP probe it
/// watches from its start to its end, and the newer version it offers at
/// most once.
class TovrinMapHomeState : public tovrin::TovrinHomeState {
    Q_OBJECT
    QML_ELEMENT
    /// The highlighted country ("JP"), or the empty text.
    Q_PROPERTY(QString highlightCode READ highlightCode NOTIFY mapFactsChanged)
    /// The outbound address shown while running, or the empty text.
    Q_PROPERTY(QString ip READ ip NOTIFY mapFactsChanged)
    Q_PROPERTY(QString downloadText READ downloadText NOTIFY mapFactsChanged)
    Q_PROPERTY(QString uploadText READ uploadText NOTIFY mapFactsChanged)
    Q_PROPERTY(QString delayText READ delayText NOTIFY mapFactsChanged)
    Q_PROPERTY(bool updatePrompted READ updatePrompted NOTIFY updatePromptedChanged)

public:
    explicit TovrinMapHomeState(QObject *parent = nullptr);
    ~TovrinMapHomeState() override;

    [[nodiscard]] const TovrinMapHomeFacts &mapFacts() const { return mapFacts_; }
    [[nodiscard]] QString highlightCode() const;
    [[nodiscard]] QString ip() const;
    [[nodiscard]] QString downloadText() const;
    [[nodiscard]] QString uploadText() const;
    [[nodiscard]] QString delayText() const { return mapDelayText(mapFacts_.delay); }
    [[nodiscard]] bool updatePrompted() const { return updatePrompted_; }

Q_SIGNALS:
    void mapFactsChanged();
    void updatePromptedChanged();

protected:
    void needLogin() override;
    void needPlan() override;
    void started() override;

private:
    void offerUpdate(const std::optional<AppVersionInfo> &info);

    OutboundIpProbe *probe_ = nullptr;
    ProviderSubscription mapFactsWatch_;
    ProviderSubscription updateWatch_;
    TovrinMapHomeFacts mapFacts_;
    bool updatePrompted_ = false;
};

} // namespace tovrin
