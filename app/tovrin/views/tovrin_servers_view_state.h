#pragma once

#include "models/group.h"
#include "models/proxy.h"
#include "state/keyed_list_model.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQmlIntegration/qqmlintegration.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tovrin {

/// @brief One node tile of the server list: a member of the shown group.
class TovrinServerNode {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString displayName MEMBER displayName)
    /// Whether the member is itself a group (its badge is a bolt).
    Q_PROPERTY(bool nested MEMBER nested)
    /// What a nested group does, or the empty text for a plain node.
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    /// The last delay in milliseconds, or undefined when never measured.
    Q_PROPERTY(QVariant delay MEMBER delay)
    Q_PROPERTY(QString delayText MEMBER delayText)
    /// Whether the member is the group's selection.
    Q_PROPERTY(bool chosen MEMBER chosen)

public:
    QString name;
    QString displayName;
    bool nested = false;
    QString subtitle;
    QVariant delay;
    QString delayText;
    bool chosen = false;

    bool operator==(const TovrinServerNode &) const = default;
};

/// What the server list shows for one chosen group chip, before the search:
/// the offered groups, the group shown, its selection and its members.
struct TovrinServersPage {
    QStringList groupNames;
    /// The shown group: the chosen chip's, else the first offered; none
    /// without groups.
    std::optional<QString> shownGroup;
    std::optional<QString> testUrl;
    /// Every member of the shown group, notices included: the latency test
    /// takes them all.
    QList<Proxy> members;
    std::optional<QString> selectedName;
    /// The members that are servers (notices left out), in core order.
    struct Node {
        QString name;
        std::optional<GroupType> nestedType;
        std::optional<std::int64_t> delay;
        bool operator==(const Node &) const = default;
    };
    QList<Node> nodes;

    bool operator==(const TovrinServersPage &) const = default;
};

/// The server list for the chip the user chose (none: the first group).
extern const ProviderFamily<std::optional<QString>, TovrinServersPage> tovrinServersPageProvider;

/// The subtitle of a member that is a group: what that kind of group does.
[[nodiscard]] QString nestedGroupSubtitle(GroupType type);

/// @brief The state of the server list page `TovrinServersView`: the
/// search text, the chosen group chip and whether a latency test runs, with
/// the rows the page shows. Lives while the page is shown; nothing of it is
/// stored.
///
/// It reaches the run's container through the engine's ProviderScope when
/// QML completes it.
class TovrinServersViewState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    /// The search text, trimmed.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool testing READ testing NOTIFY testingChanged)
    /// The name of the group chip the user picked; empty for none.
    Q_PROPERTY(QString selectedGroup READ selectedGroup WRITE setSelectedGroup NOTIFY selectedGroupChanged)
    Q_PROPERTY(QStringList groupNames READ groupNames NOTIFY pageChanged)
    /// The group shown, or the empty text when there is none.
    Q_PROPERTY(QString shownGroup READ shownGroup NOTIFY pageChanged)
    Q_PROPERTY(bool hasGroup READ hasGroup NOTIFY pageChanged)
    Q_PROPERTY(tovrin::KeyedListModelBase *nodes READ nodes CONSTANT)

public:
    explicit TovrinServersViewState(QObject *parent = nullptr);
    ~TovrinServersViewState() override;

    /// Follows `container` (QML passes the engine's on completion).
    void attach(ProviderContainer &container);

    [[nodiscard]] QString query() const { return query_; }
    void setQuery(const QString &text);
    [[nodiscard]] bool testing() const { return testing_; }
    [[nodiscard]] QString selectedGroup() const { return selectedGroup_.value_or(QString()); }
    void setSelectedGroup(const QString &name);
    [[nodiscard]] QStringList groupNames() const { return page_.groupNames; }
    [[nodiscard]] QString shownGroup() const { return page_.shownGroup.value_or(QString()); }
    [[nodiscard]] bool hasGroup() const { return page_.shownGroup.has_value(); }
    [[nodiscard]] KeyedListModelBase *nodes() const { return nodes_; }
    [[nodiscard]] const std::vector<TovrinServerNode> &rows() const { return nodes_->rows(); }

    /// Selects the member in the shown group (sent to the core after the
    /// group's debounce).
    Q_INVOKABLE void selectNode(const QString &name);
    /// Tests the latency of every member of the shown group with the
    /// group's test URL; `testing` holds until the test ends, however it
    /// ends.
    Q_INVOKABLE void testAll();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void queryChanged();
    void testingChanged();
    void selectedGroupChanged();
    void pageChanged();

private:
    static QCoro::Task<void> runTest(QPointer<TovrinServersViewState> self, QCoro::Task<void> test);
    void follow();
    void setPage(TovrinServersPage page);
    void showRows();
    void setTesting(bool value);

    ProviderContainer *container_ = nullptr;
    ProviderSubscription pageWatch_;
    TovrinServersPage page_;
    QString query_;
    std::optional<QString> selectedGroup_;
    bool testing_ = false;
    KeyedListModel<TovrinServerNode> *nodes_;
};

} // namespace tovrin
