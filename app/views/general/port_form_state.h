#pragma once

// @brief The port form: the five local listener ports, checked as they are
// typed and stored together. The form closes as saved only once the
// settings document holding the new ports has been written.

#include "l10n/app_localizations.h"
#include "models/patch_clash_config.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace tovrin {

/// One port of the form, in display order: its title, whether 0 (the
/// listener off) is allowed, and the patch field it edits.
struct PortField {
    QString (AppLocalizations::*title)() const;
    bool optional;
    std::int64_t PatchClashConfig::*port;
};

inline constexpr std::size_t kPortFieldCount = 5;
inline constexpr int kMinPort = 1024;
inline constexpr int kMaxPort = 49151;
inline constexpr int kPortTextMaxLength = 5;

/// Mixed, HTTP, SOCKS, redirect and transparent proxy.
[[nodiscard]] const std::array<PortField, kPortFieldCount> &portFields();

/// The form's texts, one per field in display order.
using PortTexts = std::array<QString, kPortFieldCount>;

/// The number a field's text stands for ("08000" is 8000); none when it is
/// no integer.
[[nodiscard]] std::optional<std::int64_t> parsePortText(const QString &text);

/// `validatePort`: the message of the field at `index`, or none when it is
/// valid. In this order: empty, not a number, 0 on an optional field
/// (valid), outside 1024 to 49151, equal to another field's value.
[[nodiscard]] std::optional<QString> validatePort(
    std::size_t index, const PortTexts &texts, const AppLocalizations &l10n);

/// One field with its message.
struct PortIssue {
    std::size_t field;
    QString message;
    bool operator==(const PortIssue &) const = default;
};

/// `_issues`: every field's message, in display order.
[[nodiscard]] QList<PortIssue> portIssues(const PortTexts &texts, const AppLocalizations &l10n);

/// The patch with the five ports of valid texts, nothing else changed.
[[nodiscard]] PatchClashConfig withPorts(PatchClashConfig patch, const PortTexts &texts);

/// @brief `_PortFormState`. The texts are read once from the patch when the
/// form starts; `handleUpdate` stores them and `handleReset` the defaults,
/// each followed by an awaited save of the document. `done` asks the form to
/// close; a refused save leaves it open with the store's message in the
/// banner and the patch as it was.
class PortFormState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QStringList texts READ texts NOTIFY changed)
    Q_PROPERTY(QStringList titles READ titles NOTIFY changed)
    /// Per field: its message, or an empty text.
    Q_PROPERTY(QStringList messages READ messages NOTIFY changed)
    /// The banner: the first issue, else a refused save's message.
    Q_PROPERTY(QString issueText READ issueText NOTIFY changed)
    /// A save is running: the form takes no second one.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)

public:
    explicit PortFormState(QObject *parent = nullptr);
    ~PortFormState() override;

    void classBegin() override { }
    void componentComplete() override;

    /// For C++ users: the container whose patch the form edits; the texts
    /// are read from it now.
    void setContainer(ProviderContainer *container);

    [[nodiscard]] QStringList texts() const;
    [[nodiscard]] QStringList titles() const;
    [[nodiscard]] QStringList messages() const;
    [[nodiscard]] QString issueText() const;
    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] int maxLength() const { return kPortTextMaxLength; }
    [[nodiscard]] QList<PortIssue> issues() const;

    /// An edit: digits only, at most five; answers what was kept.
    Q_INVOKABLE QString setText(int index, const QString &text);
    /// `_handleUpdate`.
    Q_INVOKABLE void handleUpdate();
    /// `_handleReset`.
    Q_INVOKABLE void handleReset();

    /// The same steps for C++ callers, finished when the form is done or
    /// has stayed open.
    QCoro::Task<> update();
    QCoro::Task<> reset();

signals:
    void changed();
    /// The ports are stored: the form closes.
    void done();

private:
    QCoro::Task<> store(PortTexts texts);
    void setBusy(bool busy);

    ProviderContainer *container_ = nullptr;
    PortTexts texts_;
    bool busy_ = false;
    bool saveFailed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovrin
