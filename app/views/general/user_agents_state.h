#pragma once

// @brief The user agents page: the stored strings, the one in use, and the
// rules for adding, editing, deleting and reordering them. A chosen string
// becomes an HTTP header of every download, so no control character ever
// enters one.

#include "l10n/app_localizations.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tovrin {

inline constexpr int kUserAgentMaxLength = 512;

/// The word the page's messages name.
[[nodiscard]] QString userAgentLabel();

/// `_visibleUserAgents`: the stored list without later duplicates, then the
/// chosen value when it is set and not in it.
[[nodiscard]] QStringList visibleUserAgents(const QStringList &stored, const std::optional<QString> &chosen);

/// What the input field keeps of a typed or pasted text: every control
/// character (line breaks and tabs among them) and the Unicode line and
/// paragraph separators are dropped, since any of them would break or split
/// the header the string is sent in.
[[nodiscard]] QString userAgentInputFilter(const QString &text);

/// The dialog's check of the text as typed: empty after trimming, or
/// already shown (and not the entry being edited); none when valid.
[[nodiscard]] std::optional<QString> validateUserAgent(
    const QString &text, const std::optional<QString> &editing, const QStringList &shown, const AppLocalizations &l10n);

/// The shown list with `entry` replaced in its place by `text`.
[[nodiscard]] QStringList replacedUserAgent(QStringList shown, const QString &entry, const QString &text);

/// @brief `_UserAgentsViewState`. Reads the stored list and the chosen
/// value from the container and writes every change from the shown list.
/// Actions that wait for a dialog do nothing once the page has gone.
class UserAgentsViewState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The shown list, without the Default row.
    Q_PROPERTY(QStringList entries READ entries NOTIFY changed)
    /// The chosen value; null for Default.
    Q_PROPERTY(QVariant chosen READ chosenValue NOTIFY changed)
    /// Sort mode is offered from two entries.
    Q_PROPERTY(bool sortable READ sortable NOTIFY changed)

public:
    explicit UserAgentsViewState(QObject *parent = nullptr);
    ~UserAgentsViewState() override;

    void classBegin() override { }
    void componentComplete() override;
    /// For C++ users.
    void setContainer(ProviderContainer *container);

    [[nodiscard]] QStringList entries() const { return shown_; }
    [[nodiscard]] const std::optional<QString> &chosen() const { return chosen_; }
    [[nodiscard]] QVariant chosenValue() const { return chosen_ ? QVariant(*chosen_) : QVariant(); }
    [[nodiscard]] bool sortable() const { return shown_.size() >= 2; }

    /// `_save`: stores the list as the settings' user agents.
    void save(const QStringList &list);
    /// `_select`: a text, or null/undefined for Default.
    Q_INVOKABLE void select(const QVariant &value);
    /// The drop of a row in sort mode.
    Q_INVOKABLE void reorder(int from, int to);
    Q_INVOKABLE void add();
    Q_INVOKABLE void edit(const QString &entry);
    Q_INVOKABLE void remove(const QString &entry);

    /// The steps behind add, edit and remove, for C++ callers.
    QCoro::Task<> addEntry();
    QCoro::Task<> editEntry(QString entry);
    QCoro::Task<> removeEntry(QString entry);

signals:
    void changed();

private:
    /// `_showInputDialog`: the trimmed text, or none when closed.
    QCoro::Task<std::optional<QString>> showInputDialog(std::optional<QString> entry);
    void refresh();

    ProviderContainer *container_ = nullptr;
    ProviderSubscription settingWatch_;
    ProviderSubscription patchWatch_;
    QStringList shown_;
    std::optional<QString> chosen_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovrin
