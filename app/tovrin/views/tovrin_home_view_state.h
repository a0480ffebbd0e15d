#pragma once

#include "enum/enum.h"
#include "tovrin/views/tovrin_home_state.h"

#include <QString>
#include <QVariant>
#include <QtQmlIntegration/qqmlintegration.h>

#include <cstdint>
#include <optional>

namespace tovrin {

/// What the power-button home shows besides the facts of both homes.
struct TovrinHomeViewFacts {
    Mode mode = Mode::rule;
    /// The subscription value held now.
    std::optional<SubscribeInfo> subscription;

    bool operator==(const TovrinHomeViewFacts &) const = default;
};

extern const Provider<TovrinHomeViewFacts> tovrinHomeViewFactsProvider;

/// The caption under the power button, in the language loaded now.
[[nodiscard]] QString powerCaption(bool connecting, bool running);

/// The status chip's text: connecting first, then "Connected  " with the
/// run time, else "Not connected".
[[nodiscard]] QString statusChipText(bool connecting, bool running, std::optional<std::int64_t> runTime);

/// @brief The state of the power-button home `TovrinHomeView`: the power
/// button's toggle (which switches the main navigation to the account or
/// the store page), the mode switch and the subscription held.
class TovrinHomeViewState : public tovrin::TovrinHomeState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString caption READ caption NOTIFY textsChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY textsChanged)
    /// Whether the switch shows global mode (any other mode shows rule mode).
    Q_PROPERTY(bool globalMode READ globalMode NOTIFY viewFactsChanged)
    /// The subscriptionInfo held, or undefined.
    Q_PROPERTY(QVariant subscription READ subscription NOTIFY viewFactsChanged)

public:
    explicit TovrinHomeViewState(QObject *parent = nullptr);
    ~TovrinHomeViewState() override;

    [[nodiscard]] QString caption() const { return powerCaption(connecting(), running()); }
    [[nodiscard]] QString statusText() const { return statusChipText(connecting(), running(), facts().runTime); }
    [[nodiscard]] bool globalMode() const { return viewFacts_.mode == Mode::global; }
    [[nodiscard]] QVariant subscription() const;

    /// `_goTo`: the main navigation's page.
    void goTo(PageLabel label);
    /// The node pill's tap: the server list.
    Q_INVOKABLE void goToServers() { goTo(PageLabel::servers); }
    /// The mode switch's tap on the segment not shown.
    Q_INVOKABLE void changeMode(bool global);

Q_SIGNALS:
    void textsChanged();
    void viewFactsChanged();

protected:
    void needLogin() override { goTo(PageLabel::account); }
    void needPlan() override { goTo(PageLabel::store); }
    void started() override;

private:
    ProviderSubscription viewFactsWatch_;
    TovrinHomeViewFacts viewFacts_;
};

} // namespace tovrin
