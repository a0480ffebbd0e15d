#pragma once

// @brief The map entry form: one key and value, or (when adding) many lines
// at once. The form stays silent until its first failed submit; from then
// on its banner follows every correction.

#include "common/ui_text/input_entries.h"
#include "views/form/batch_input.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

class MapEntryFormState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    /// The editor's title: the batch field's label.
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    /// The entry being edited as [key, value]; empty to add.
    Q_PROPERTY(QStringList entry READ entry WRITE setEntry NOTIFY changed)
    Q_PROPERTY(QStringList existingKeys READ existingKeys WRITE setExistingKeys NOTIFY changed)
    Q_PROPERTY(QString formTitle READ formTitle NOTIFY changed)
    Q_PROPERTY(bool adding READ adding NOTIFY changed)
    Q_PROPERTY(bool batchMode READ batchMode NOTIFY changed)
    Q_PROPERTY(QString toggleLabel READ toggleLabel NOTIFY changed)
    Q_PROPERTY(QString keyText READ keyText NOTIFY changed)
    Q_PROPERTY(QString valueText READ valueText NOTIFY changed)
    Q_PROPERTY(QString batchText READ batchText NOTIFY changed)
    Q_PROPERTY(QString batchTip READ batchTip NOTIFY changed)
    Q_PROPERTY(QString batchPreview READ batchPreview NOTIFY changed)
    Q_PROPERTY(QString issueText READ issueText NOTIFY changed)
    Q_PROPERTY(bool keyError READ keyError NOTIFY changed)
    Q_PROPERTY(bool valueError READ valueError NOTIFY changed)
    Q_PROPERTY(int keyMaxLength READ keyMaxLength CONSTANT)
    Q_PROPERTY(int valueMaxLength READ valueMaxLength CONSTANT)

public:
    enum class Field { key, value };
    struct Issue {
        Field field;
        QString message;
    };

    explicit MapEntryFormState(QObject *parent = nullptr);

    [[nodiscard]] QString title() const { return title_; }
    void setTitle(const QString &title);
    [[nodiscard]] QStringList entry() const { return entry_; }
    void setEntry(const QStringList &entry);
    [[nodiscard]] QStringList existingKeys() const { return existingKeys_; }
    void setExistingKeys(const QStringList &keys);

    [[nodiscard]] QString formTitle() const;
    [[nodiscard]] bool adding() const { return entry_.size() != 2; }
    [[nodiscard]] bool batchMode() const { return batchMode_; }
    [[nodiscard]] QString toggleLabel() const;
    [[nodiscard]] QString keyText() const { return keyText_; }
    [[nodiscard]] QString valueText() const { return valueText_; }
    [[nodiscard]] QString batchText() const { return batchText_; }
    [[nodiscard]] QString batchTip() const;
    [[nodiscard]] QString batchPreview() const;
    [[nodiscard]] QString issueText() const;
    [[nodiscard]] bool keyError() const;
    [[nodiscard]] bool valueError() const;
    [[nodiscard]] int keyMaxLength() const { return kInputKeyMaxLength; }
    [[nodiscard]] int valueMaxLength() const { return kInputValueMaxLength; }

    /// `_issue`: the first problem of the single form, if any.
    [[nodiscard]] std::optional<Issue> issue() const;
    /// `_batchIssueMessage`.
    [[nodiscard]] static QString batchIssueMessage(const InputIssue &issue);

    Q_INVOKABLE void setKey(const QString &text);
    Q_INVOKABLE void setValue(const QString &text);
    Q_INVOKABLE void setBatch(const QString &text);
    Q_INVOKABLE void toggleBatch();
    /// `_handleSubmit`: the entries to close with, as [key, value] pairs;
    /// undefined (and the issues shown) when the form cannot close.
    Q_INVOKABLE QVariant submit();

signals:
    void changed();

private:
    [[nodiscard]] BatchInput<InputEntry> batchInput() const;

    QString title_;
    QStringList entry_;
    QStringList existingKeys_;
    QString keyText_;
    QString valueText_;
    QString batchText_;
    bool batchMode_ = false;
    bool showIssues_ = false;
    std::optional<ParsedInput<InputEntry>> lastParse_;
};

} // namespace tovrin
