#pragma once

// @brief One row of an override list as QML sees it: which setting row
// stands for the key, its title, its binding to the key's value, and the
// checks and limits of its dialog or editor.

#include "l10n/app_localizations.h"
#include "views/settings_rows/setting_binding.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tovrin {

class OverrideRow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by a value field")
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    /// The key's title in the current language.
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(tovrin::SettingBinding *binding READ binding CONSTANT)
    /// A text's, a number's or one list item's longest entry; a policy
    /// map's longest key.
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
    /// A policy map's longest value.
    Q_PROPERTY(int valueMaxLength READ valueMaxLength CONSTANT)
    Q_PROPERTY(bool allowEmpty READ allowEmpty CONSTANT)
    Q_PROPERTY(bool hasValidator READ hasValidator CONSTANT)
    /// An options row's values, as the binding holds them, and their texts.
    Q_PROPERTY(QVariantList options READ options CONSTANT)
    Q_PROPERTY(QStringList optionNames READ optionNames CONSTANT)

public:
    enum Kind { Toggle, Text, List, Number, Options, Policy };
    Q_ENUM(Kind)

    using Validator = std::function<std::optional<QString>(const QString &, const AppLocalizations &)>;

    OverrideRow(Kind kind, std::function<QString(const AppLocalizations &)> title, QObject *parent = nullptr);

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] SettingBinding *binding() const { return binding_; }
    [[nodiscard]] int maxLength() const { return maxLength_; }
    [[nodiscard]] int valueMaxLength() const { return valueMaxLength_; }
    [[nodiscard]] bool allowEmpty() const { return allowEmpty_; }
    [[nodiscard]] bool hasValidator() const { return static_cast<bool>(validator_); }
    [[nodiscard]] QVariantList options() const { return options_; }
    [[nodiscard]] QStringList optionNames() const { return optionNames_; }

    void setBinding(SettingBinding *binding) { binding_ = binding; }
    void setMaxLength(int length) { maxLength_ = length; }
    void setValueMaxLength(int length) { valueMaxLength_ = length; }
    void setAllowEmpty(bool allow) { allowEmpty_ = allow; }
    void setValidator(Validator validator) { validator_ = std::move(validator); }
    void setOptions(QVariantList options, QStringList names);

    /// The check of a text or a number entry, or of one list item: the
    /// message, or none when it passes (or there is no check).
    [[nodiscard]] std::optional<QString> check(const QString &entry) const;
    /// For QML: the message, or null.
    Q_INVOKABLE QVariant validate(const QString &entry) const;
    /// The text shown for an option (the binding's form of a value).
    Q_INVOKABLE QString optionText(const QVariant &option) const;
    /// A list's or a map's subtitle: "None", or the entry count.
    Q_INVOKABLE QString countText(const QVariant &entries) const;
    /// The map editor's answer: a map (a list of [key, value]) is handed to
    /// the binding; anything else (the editor closed without one) writes
    /// nothing.
    Q_INVOKABLE void submitMap(const QVariant &result);

signals:
    void titleChanged();

private:
    Kind kind_;
    std::function<QString(const AppLocalizations &)> title_;
    QPointer<SettingBinding> binding_;
    int maxLength_ = 0;
    int valueMaxLength_ = 0;
    bool allowEmpty_ = false;
    Validator validator_;
    QVariantList options_;
    QStringList optionNames_;
};

} // namespace tovrin
