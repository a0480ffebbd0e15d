#pragma once

// @brief The dialog that adds or edits one entry of a list, or takes many
// at once from a pasted batch. The QML view shows it and forwards edits and
// presses; every decision is made here.

#include "models/common_message.h"
#include "views/form/batch_input.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <utility>

namespace tovrin {

/// What an entry dialog is made of, over entries of type T.
template <typename T> struct EntryDialogSetup {
    /// The title in single mode.
    QString title;
    Field valueField;
    /// The single field's limit in characters; 0 sets none.
    int maxLength = 0;
    /// The accepted single text as an entry.
    std::function<T(const QString &)> convert;
    /// Absent: no batch mode.
    std::optional<BatchInput<T>> batchInput;
};

class EntryDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the code that opens the dialog")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool batchMode READ batchMode NOTIFY changed)
    Q_PROPERTY(bool offersBatch READ offersBatch CONSTANT)
    /// The toggle's tooltip: the mode it leads to.
    Q_PROPERTY(QString toggleLabel READ toggleLabel NOTIFY changed)
    Q_PROPERTY(QString valueText READ valueText NOTIFY changed)
    Q_PROPERTY(QString valueHint READ valueHint CONSTANT)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
    /// The single field's message once the user has typed or tried to
    /// submit; empty before and while the text passes.
    Q_PROPERTY(QString valueError READ valueError NOTIFY changed)
    Q_PROPERTY(QString batchText READ batchText NOTIFY changed)
    Q_PROPERTY(QString batchHint READ batchHint CONSTANT)
    /// Under the batch field: the preview of what is added, else the tip.
    Q_PROPERTY(QString batchAssist READ batchAssist NOTIFY changed)
    Q_PROPERTY(QString batchError READ batchError NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    Q_PROPERTY(bool closed READ closed NOTIFY finished)

public:
    template <typename T>
    explicit EntryDialog(EntryDialogSetup<T> setup, QObject *parent = nullptr)
        : QObject(parent)
        , title_(std::move(setup.title))
        , valueLabel_(setup.valueField.label)
        , valueText_(setup.valueField.value)
        , validator_(setup.valueField.validator)
        , maxLength_(setup.maxLength)
        , convert_(
              [convert = std::move(setup.convert)](const QString &text) { return QVariant::fromValue(convert(text)); })
    {
        if (setup.batchInput) {
            batch_ = BatchParser{setup.batchInput->label, setup.batchInput->tip,
                [input = *setup.batchInput](const QString &text) { return summarize(input, text); }};
        }
    }

    [[nodiscard]] QString title() const;
    [[nodiscard]] bool batchMode() const { return batchMode_; }
    [[nodiscard]] bool offersBatch() const { return batch_.has_value(); }
    [[nodiscard]] QString toggleLabel() const;
    [[nodiscard]] QString valueText() const { return valueText_; }
    [[nodiscard]] QString valueHint() const { return valueLabel_; }
    [[nodiscard]] int maxLength() const { return maxLength_; }
    [[nodiscard]] QString valueError() const;
    [[nodiscard]] QString batchText() const { return batchText_; }
    [[nodiscard]] QString batchHint() const { return batch_ ? batch_->label : QString(); }
    [[nodiscard]] QString batchAssist() const;
    [[nodiscard]] QString batchError() const;
    [[nodiscard]] bool canSubmit() const;
    [[nodiscard]] bool closed() const { return closed_; }

    /// The single text's message whatever the user did so far: the field
    /// validator's, else the empty message for an empty text.
    [[nodiscard]] std::optional<QString> validateValue() const;
    /// What the dialog closed with: the entries, or none when dismissed.
    [[nodiscard]] const std::optional<QVariantList> &result() const { return result_; }
    /// For QML: the entries, undefined for none.
    Q_INVOKABLE QVariant resultValue() const;

    /// A user edit of the single text; returns what the limit keeps.
    Q_INVOKABLE QString editValue(const QString &text);
    /// A user edit of the batch text, parsed at once.
    Q_INVOKABLE void editBatch(const QString &text);
    Q_INVOKABLE void toggleBatch();
    /// Closes with the entries when they may be submitted; true when it did.
    Q_INVOKABLE bool submit();
    /// Dismissed: closes with none.
    Q_INVOKABLE void cancel();
    /// The view that shows the dialog owns it from then on.
    Q_INVOKABLE void adopt(QObject *owner) { setParent(owner); }

signals:
    void changed();
    void finished();

private:
    /// A parse of the batch text, as the dialog shows and returns it.
    struct BatchSummary {
        QVariantList values;
        int existingCount = 0;
        bool hasIssues = false;
        std::optional<QString> issues;
        std::optional<QString> preview;
    };
    struct BatchParser {
        QString label;
        QString tip;
        std::function<BatchSummary(const QString &)> parse;
    };

    template <typename T> static BatchSummary summarize(const BatchInput<T> &input, const QString &text)
    {
        const AppLocalizations &l10n = currentAppLocalizations();
        std::optional<ParsedInput<T>> parsed = input.parse(text);
        BatchSummary summary;
        for (const T &value : parsed->values) {
            summary.values.append(QVariant::fromValue(value));
        }
        summary.existingCount = parsed->existingCount;
        summary.hasIssues = !parsed->issues.isEmpty();
        summary.issues = input.issuesOf(l10n, parsed);
        summary.preview = input.previewOf(l10n, text, parsed);
        return summary;
    }

    void close(std::optional<QVariantList> result);

    QString title_;
    QString valueLabel_;
    QString valueText_;
    decltype(Field::validator) validator_;
    int maxLength_ = 0;
    std::function<QVariant(const QString &)> convert_;
    std::optional<BatchParser> batch_;
    QString batchText_;
    std::optional<BatchSummary> parsed_;
    bool batchMode_ = false;
    bool interacted_ = false;
    bool closed_ = false;
    std::optional<QVariantList> result_;
};

} // namespace tovrin
