#pragma once

#include "common/async/one_shot_timers.h"
#include "state/provider_container.h"
#include "tovrin/tovrin_models.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQmlIntegration/qqmlintegration.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace tovrin {

class TovrinConnectionToggle;

/// What both home pages show of the run and the service.
struct TovrinHomeFacts {
    /// Nobody is known to be signed in and the sign-in did not fail: the
    /// page shows the welcome instead of itself (also while the stored
    /// sign-in is still being read, so a signed-out user never sees the
    /// signed-in page). A kept sign-in whose user is still loading shows
    /// the page.
    bool welcome = true;
    /// The sign-in state is not known yet: the welcome shows, and nothing
    /// on it acts.
    bool signInPending = true;
    bool running = false;
    /// The node in use.
    std::optional<QString> node;
    /// What the user selected in the first offered group ("Auto"), which
    /// differs from the node in use when it is a group.
    std::optional<QString> selected;
    /// The service's newest notice (kept while a reload runs or failed).
    std::optional<NoticeItem> notice;
    /// Milliseconds since the run started.
    std::optional<std::int64_t> runTime;

    bool operator==(const TovrinHomeFacts &) const = default;
};

/// The home pages' facts; signed out, only `welcome` is filled in, so the
/// notices are not asked for.
extern const Provider<TovrinHomeFacts> tovrinHomeFactsProvider;

/// The timers behind the connect button's 15 s fallback (Qt's unless a
/// test seeds hand-fired ones).
extern const Provider<std::shared_ptr<OneShotTimers>> tovrinConnectTimersProvider;

/// @brief What both home pages hold: the connection toggle behind their
/// button and the facts they show. The toggle follows the running flag
/// only while the page shows itself rather than the welcome; it goes with
/// the state, which goes with its page.
///
/// It reaches the run's container through the engine's ProviderScope when
/// QML completes it; `page` is the page's item, which sheets, pushed pages
/// and notices open from.
class TovrinHomeState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ANONYMOUS
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(bool welcome READ welcome NOTIFY factsChanged)
    Q_PROPERTY(bool signInPending READ signInPending NOTIFY factsChanged)
    Q_PROPERTY(bool running READ running NOTIFY factsChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY connectingChanged)
    /// The node in use, or undefined.
    Q_PROPERTY(QVariant node READ node NOTIFY factsChanged)
    /// The first offered group's selection, or undefined.
    Q_PROPERTY(QVariant selectedNode READ selectedNode NOTIFY factsChanged)
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY factsChanged)
    Q_PROPERTY(QString noticeTitle READ noticeTitle NOTIFY factsChanged)
    /// The run time as "HH:MM:SS" ("00:00:00" while stopped).
    Q_PROPERTY(QString runTimeText READ runTimeText NOTIFY factsChanged)

public:
    explicit TovrinHomeState(QObject *parent = nullptr);
    ~TovrinHomeState() override;

    /// Follows `container` (QML passes the engine's on completion).
    void attach(ProviderContainer &container);

    [[nodiscard]] QQuickItem *page() const { return page_; }
    void setPage(QQuickItem *page);
    [[nodiscard]] const TovrinHomeFacts &facts() const { return facts_; }
    [[nodiscard]] bool welcome() const { return facts_.welcome; }
    [[nodiscard]] bool signInPending() const { return facts_.signInPending; }
    [[nodiscard]] bool running() const { return facts_.running; }
    [[nodiscard]] bool connecting() const;
    [[nodiscard]] QVariant node() const;
    [[nodiscard]] QVariant selectedNode() const;
    [[nodiscard]] bool hasNotice() const { return facts_.notice.has_value(); }
    [[nodiscard]] QString noticeTitle() const;
    [[nodiscard]] QString runTimeText() const;
    /// The toggle behind the button, once attached.
    [[nodiscard]] TovrinConnectionToggle *connection() const { return toggle_.get(); }

    /// The button's tap: switches the run, or asks for a sign-in or a plan.
    Q_INVOKABLE void toggle();
    /// The newest notice in a dialog with one button.
    Q_INVOKABLE void showNotice();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void pageChanged();
    void factsChanged();
    void connectingChanged();

protected:
    [[nodiscard]] ProviderContainer *container() const { return container_; }
    /// Where the page sends a user who must sign in or buy a plan.
    virtual void needLogin() = 0;
    virtual void needPlan() = 0;
    /// Runs once the container is known.
    virtual void started() { }

private:
    void setFacts(TovrinHomeFacts facts);

    ProviderContainer *container_ = nullptr;
    QPointer<QQuickItem> page_;
    std::unique_ptr<TovrinConnectionToggle> toggle_;
    ProviderSubscription factsWatch_;
    TovrinHomeFacts facts_;
};

} // namespace tovrin
