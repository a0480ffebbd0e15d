#pragma once

// @brief The decisions of the text and list setting rows: what a text row
// accepts, what it writes, and what a list row shows and writes. The QML
// rows only forward the dialog's and the editor's answers.

#include "l10n/app_localizations.h"
#include "views/settings_rows/setting_binding.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tovrin {

/// @brief A text row's checks and write (`ConfigTextItem`).
class ConfigTextState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovrin::SettingBinding *binding READ binding WRITE setBinding NOTIFY changed)
    /// The row's title, named by the empty-value message.
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(bool allowEmpty READ allowEmpty WRITE setAllowEmpty NOTIFY changed)
    /// A secret: the row shows the kit's mask, never the value.
    Q_PROPERTY(bool obscure READ obscure WRITE setObscure NOTIFY changed)
    /// From QML: `text => text or null` and `text => message or null`; C++
    /// callers set the typed functions instead.
    Q_PROPERTY(QJSValue normalizer READ normalizer WRITE setNormalizer NOTIFY changed)
    Q_PROPERTY(QJSValue validator READ validator WRITE setValidator NOTIFY changed)
    /// The stored text.
    Q_PROPERTY(QString current READ current NOTIFY changed)
    /// The stored text when it is not empty and not a secret, else null.
    Q_PROPERTY(QVariant subtitle READ subtitle NOTIFY changed)

public:
    using Normalizer = std::function<std::optional<QString>(const QString &)>;
    using Validator = std::function<std::optional<QString>(const QString &, const AppLocalizations &)>;

    explicit ConfigTextState(QObject *parent = nullptr);

    [[nodiscard]] SettingBinding *binding() const { return binding_; }
    void setBinding(SettingBinding *binding);
    [[nodiscard]] QString title() const { return title_; }
    void setTitle(const QString &title);
    [[nodiscard]] bool allowEmpty() const { return allowEmpty_; }
    void setAllowEmpty(bool allow);
    [[nodiscard]] bool obscure() const { return obscure_; }
    void setObscure(bool obscure);
    [[nodiscard]] QJSValue normalizer() const { return jsNormalizer_; }
    void setNormalizer(const QJSValue &function);
    [[nodiscard]] QJSValue validator() const { return jsValidator_; }
    void setValidator(const QJSValue &function);
    void setNormalizer(Normalizer normalizer);
    void setValidator(Validator validator);

    [[nodiscard]] QString current() const;
    [[nodiscard]] QVariant subtitle() const;

    /// None for no text; the normaliser's answer, or the text itself when
    /// it gives none or there is no normaliser.
    [[nodiscard]] std::optional<QString> normalize(const std::optional<QString> &text) const;
    /// The dialog's check of each edit: a message, or none when it passes.
    [[nodiscard]] std::optional<QString> check(const QString &text) const;
    /// For the dialog: the message, or null.
    Q_INVOKABLE QVariant validate(const QString &text) const;
    /// The dialog's answer (a text, or undefined when dismissed): writes the
    /// normalised text when present, passing the checks and different from
    /// the stored one.
    Q_INVOKABLE void submit(const QVariant &result);

signals:
    void changed();

private:
    QPointer<SettingBinding> binding_;
    QMetaObject::Connection valueConnection_;
    QString title_;
    bool allowEmpty_ = false;
    bool obscure_ = false;
    QJSValue jsNormalizer_;
    QJSValue jsValidator_;
    Normalizer normalizer_;
    Validator validator_;
};

/// @brief A list row's subtitle and write (`ConfigListEditItem`).
class ConfigListState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovrin::SettingBinding *binding READ binding WRITE setBinding NOTIFY changed)
    Q_PROPERTY(QStringList items READ items NOTIFY changed)
    /// "None" for no entry, else the entry count ("1 item", "3 items").
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

public:
    explicit ConfigListState(QObject *parent = nullptr);

    [[nodiscard]] SettingBinding *binding() const { return binding_; }
    void setBinding(SettingBinding *binding);
    [[nodiscard]] QStringList items() const;
    [[nodiscard]] QString subtitle() const;

    /// The editor's answer: a list different from the stored one, element
    /// by element in order, is written; an equal list or anything that is
    /// not a list writes nothing.
    Q_INVOKABLE void submit(const QVariant &result);

signals:
    void changed();

private:
    QPointer<SettingBinding> binding_;
    QMetaObject::Connection valueConnection_;
};

} // namespace tovrin
