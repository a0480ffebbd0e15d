#pragma once

// @brief The excluded Wi-Fi networks page: the list of names on which the
// proxy pauses, the page's own selection of them, and the location
// permission some systems ask for before they reveal the Wi-Fi name.

#include "enum/enum.h"
#include "l10n/app_localizations.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tovrin {

inline constexpr int kSsidMaxLength = 32;

/// The application's name in the permission guide.
[[nodiscard]] QString onDemandAppName();

/// The dialog's check of an SSID as typed (never trimmed): empty, or in the
/// list and not the one being edited; none when valid.
[[nodiscard]] std::optional<QString> validateSsid(
    const QString &text, const std::optional<QString> &editing, const QStringList &list, const AppLocalizations &l10n);

/// The list after the dialog gave `text`: duplicates dropped (first places
/// kept), the edited SSID removed and the text appended, so an edited SSID
/// moves to the end.
[[nodiscard]] QStringList ssidsWithInput(
    const QStringList &list, const std::optional<QString> &editing, const QString &text);

/// @brief `_OnDemandViewState`. Its selection lives in the container under
/// a key drawn when the state is made, so every opening starts with none.
class OnDemandViewState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QStringList ssids READ ssids NOTIFY ssidsChanged)
    /// The selected SSIDs in list order.
    Q_PROPERTY(QStringList selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(bool selecting READ selecting NOTIFY selectionChanged)
    Q_PROPERTY(bool granted READ granted NOTIFY permissionChanged)
    Q_PROPERTY(QString selectionKey READ selectionKey CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)

public:
    explicit OnDemandViewState(QObject *parent = nullptr);
    ~OnDemandViewState() override;

    void classBegin() override { }
    void componentComplete() override;
    /// For C++ users.
    void setContainer(ProviderContainer *container);

    [[nodiscard]] QStringList ssids() const;
    [[nodiscard]] QStringList selection() const;
    [[nodiscard]] bool selecting() const { return !selectionSet().isEmpty(); }
    [[nodiscard]] WifiSsidPermission permission() const;
    [[nodiscard]] bool granted() const { return permission() == WifiSsidPermission::granted; }
    [[nodiscard]] QString selectionKey() const { return selectionKey_; }
    [[nodiscard]] QString appName() const { return onDemandAppName(); }

    Q_INVOKABLE bool isSelected(const QString &ssid) const { return selectionSet().contains(ssid); }
    Q_INVOKABLE void toggleSelected(const QString &ssid);
    /// All, or none when all are selected already.
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    /// Drops the selected SSIDs (no question) and clears the selection.
    Q_INVOKABLE void deleteSelected();
    Q_INVOKABLE void reorder(int from, int to);
    Q_INVOKABLE void add();
    Q_INVOKABLE void edit(const QString &ssid);
    /// The authorise button's press.
    Q_INVOKABLE void authorize();

    /// The steps behind add, edit and the press, for C++ callers.
    QCoro::Task<> addOrEdit(std::optional<QString> ssid);
    QCoro::Task<> handleAuthorize();

signals:
    void ssidsChanged();
    void selectionChanged();
    void permissionChanged();

private:
    [[nodiscard]] QSet<QString> selectionSet() const;
    void storeSelection(const QSet<QString> &selection);
    void updateSsids(const QStringList &next);
    QCoro::Task<> showGuide();

    ProviderContainer *container_ = nullptr;
    QString selectionKey_;
    ProviderSubscription ssidsWatch_;
    ProviderSubscription selectionWatch_;
    ProviderSubscription permissionWatch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovrin
