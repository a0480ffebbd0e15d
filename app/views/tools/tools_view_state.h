#pragma once

// @brief The tools page, the entry to the client's own settings: its title
// (a service-client pair, not a catalogue text) and the language row, which
// follows only the language setting.

#include "state/provider_container.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

/// The language row's value for a stored text: the locale's own text form,
/// or none for no text or an unreadable one (the system's language).
[[nodiscard]] std::optional<QString> localeChoiceOf(const std::optional<QString> &stored);

/// The label of a choice: "Default" for none, "English" and "Simplified
/// Chinese" for the two offered, otherwise the text itself.
[[nodiscard]] QString localeChoiceLabel(const std::optional<QString> &choice);

/// @brief `_ToolViewState`, with the language row's reads and write. Finds
/// its container in the engine's provider scope, or takes one from C++.
class ToolsViewState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// "Advanced settings" in the loaded language.
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    /// The current choice: a locale text, or null for the system's language.
    Q_PROPERTY(QVariant locale READ locale NOTIFY localeChanged)
    /// The offered choices in order: null, "en", "zh_CN".
    Q_PROPERTY(QVariantList localeOptions READ localeOptions CONSTANT)

public:
    explicit ToolsViewState(QObject *parent = nullptr);
    ~ToolsViewState() override;

    void classBegin() override { }
    void componentComplete() override;
    /// For C++ users; the container must outlive the state.
    void setContainer(ProviderContainer *container);

    [[nodiscard]] static QString title();
    [[nodiscard]] QVariant locale() const;
    [[nodiscard]] static QVariantList localeOptions();

    /// The label of a choice (null, or a locale text).
    Q_INVOKABLE static QString localeLabel(const QVariant &choice);
    /// Stores the choice as the language setting; the same choice again
    /// changes nothing.
    Q_INVOKABLE void chooseLocale(const QVariant &choice);

signals:
    void titleChanged();
    void localeChanged();

private:
    ProviderContainer *container_ = nullptr;
    std::optional<QString> locale_;
    ProviderSubscription localeWatch_;
};

} // namespace tovrin
