/*
 * Builds the entry dialog for a list of texts and opens it from C++ or QML. listEntryDialogSetup()
 * joins the checks, the conversion and, when adding, the batch parser into one setup;
 * parseListInput() reads the text in all three. showEntryDialog() then takes the dialog and hands
 * it to the overlays. C++ callers await the answer through a reply object whose method serves as
 * the JavaScript callback, while QML callers pass a callback of their own.
 */
#include "views/form/list_entry_dialog.h"

#include "base/common_print.h"
#include "common/ui_text/text_input_limits.h"
#include "l10n/app_localizations.h"
#include "ui/env/kit_overlays.h"

#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>

#include <QCoroSignal>

#include <memory>

namespace tovrin {

namespace {

// Receives the overlays' answer: a JavaScript callback that C++ awaits.
class ListEntryReply : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void deliver(const QVariant &result) { emit delivered(result); }
signals:
    void delivered(const QVariant &result);
};

// Anything but a function gives an empty validator, so users of the result test it before calling.
ListEntryValidator listEntryValidatorOf(const QJSValue &function)
{
    if (!function.isCallable()) {
        return {};
    }
    return [function](const QString &value) -> std::optional<QString> {
        const QJSValue answer = QJSValue(function).call({QJSValue(value)});
        // Only null and undefined accept the value. Any other answer rejects it, even an empty
        // string, and so does a script error, whose text becomes the message.
        if (answer.isNull() || answer.isUndefined()) {
            return std::nullopt;
        }
        return answer.toString();
    };
}

QStringList listEntryItemsOf(const QJSValue &items)
{
    return items.toVariant().toStringList();
}

} // namespace

std::function<std::optional<QString>(const std::optional<QString> &)> listEntryValidator(const QStringList &items,
    const std::optional<QString> &oldValue, int maxLength, const ListEntryValidator &validator)
{
    // Captures copies, as the check runs long after this call, and looks up the localizations on
    // each run so that messages follow the language.
    return [items, oldValue, maxLength, validator](const std::optional<QString> &text) -> std::optional<QString> {
        const AppLocalizations &l10n = currentAppLocalizations();
        const QString label = l10n.value();
        ListInputOptions options;
        options.maxLength = maxLength;
        const ParsedInput<QString> parsed = parseListInput(text.value_or(QString()), options);
        // The length is the only rule given to the parser here, so its issues are reported as
        // length. Duplicates and the caller's rule are checked below, where each has its own
        // message.
        if (!parsed.issues.isEmpty()) {
            return l10n.maxLengthTip(label, maxLength);
        }
        if (parsed.values.isEmpty()) {
            return l10n.emptyTip(label);
        }
        if (parsed.values.size() > 1) {
            return l10n.singleValueTip(label);
        }
        const QString &value = parsed.values.first();
        // With items a and b, editing a accepts a again but rejects b. When adding, oldValue is
        // none and differs from every value, so both are rejected.
        if (value != oldValue && items.contains(value)) {
            return l10n.existsTip(label);
        }
        return validator ? validator(value) : std::nullopt;
    };
}

EntryDialogSetup<QString> listEntryDialogSetup(const QStringList &items, const std::optional<QString> &oldValue,
    int maxLength, const ListEntryValidator &validator, const QString &batchLabel)
{
    const AppLocalizations &l10n = currentAppLocalizations();
    EntryDialogSetup<QString> setup;
    setup.title = oldValue ? l10n.edit() : l10n.add();
    setup.valueField.label = l10n.value();
    setup.valueField.value = oldValue.value_or(QString());
    setup.valueField.validator
        = std::make_shared<const std::function<std::optional<QString>(const std::optional<QString> &)>>(
            listEntryValidator(items, oldValue, maxLength, validator));
    setup.maxLength = maxLength;
    // What is stored is what the parser reads: trimmed and unquoted.
    setup.convert = [](const QString &text) { return parseListInput(text).values.value(0); };
    if (!oldValue) {
        BatchInput<QString> batch;
        batch.label = batchLabel;
        batch.tip = l10n.batchListInputTip();
        ListInputOptions options;
        // The batch leaves the check for present values to the parser, where the single text is
        // checked by listEntryValidator().
        options.existing = QSet<QString>(items.begin(), items.end());
        options.maxLength = maxLength;
        if (validator) {
            // The parser wants true for a good value, the validator gives a message for a bad one.
            // The message is dropped here and asked for again in issueMessage, so the validator
            // should answer the same both times.
            options.isValid = [validator](const QString &value) { return !validator(value).has_value(); };
        }
        batch.parse = [options](const QString &text) { return parseListInput(text, options); };
        batch.issueMessage = [validator, maxLength](const InputIssue &issue) {
            if (issue.kind == InputIssueKind::invalidValue && validator) {
                return validator(issue.raw).value_or(QString());
            }
            // Looked up when the message is made: this function has returned by then, and the
            // language may have changed.
            const AppLocalizations &texts = currentAppLocalizations();
            return texts.maxLengthTip(texts.value(), maxLength);
        };
        setup.batchInput = std::move(batch);
    }
    return setup;
}

// Takes the dialog over: it is deleted on the failures below or else passed to the view, so
// callers must not use the pointer afterwards.
void showEntryDialog(QQuickItem *context, EntryDialog *dialog, const QJSValue &done)
{
    QQmlEngine *engine = context != nullptr ? qmlEngine(context) : nullptr;
    QObject *overlays = KitOverlays::instance().of(context);
    if (engine == nullptr || overlays == nullptr) {
        commonPrint.log(QStringLiteral("Entry dialog failed: no overlays for its context"));
        delete dialog;
        return;
    }
    // The dialog has no parent until the view adopts it, and the engine could otherwise collect it
    // as a script object.
    QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
    // The component lives as long as the dialog; the view adopts the dialog.
    auto *component
        = new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovrin/Views/EntryDialogRoute.qml")), dialog);
    // The component is a child of the dialog and is deleted with it, so its error is logged first.
    if (component->isError()) {
        commonPrint.log(QStringLiteral("Entry dialog failed: %1").arg(component->errorString()));
        delete dialog;
        return;
    }
    const QVariantMap properties{{QStringLiteral("dialog"), QVariant::fromValue<QObject *>(dialog)}};
    // The method is found by name at run time and gets its arguments as QVariant, so a change of
    // its name or parameters is not caught when compiling.
    QMetaObject::invokeMethod(overlays, "showFloatingDialog", Q_ARG(QVariant, QVariant::fromValue<QObject *>(context)),
        Q_ARG(QVariant, QVariant::fromValue<QObject *>(component)), Q_ARG(QVariant, properties),
        Q_ARG(QVariant, QVariant::fromValue(done)));
}

// Parameters are taken by value because a coroutine can outlive the caller's arguments, and
// references would dangle after the wait.
QCoro::Task<std::optional<QStringList>> showListEntryDialog(QQuickItem *context, QStringList items,
    std::optional<QString> oldValue, int maxLength, ListEntryValidator validator, QString batchLabel)
{
    QQmlEngine *engine = context != nullptr ? qmlEngine(context) : nullptr;
    if (engine == nullptr) {
        co_return std::nullopt;
    }
    auto reply = std::make_unique<ListEntryReply>();
    // The coroutine's unique_ptr owns the reply. Without this, newQObject() would let the engine
    // delete the parentless object as well.
    QQmlEngine::setObjectOwnership(reply.get(), QQmlEngine::CppOwnership);
    const QJSValue done = engine->newQObject(reply.get()).property(QStringLiteral("deliver"));
    auto *dialog = new EntryDialog(listEntryDialogSetup(items, oldValue, maxLength, validator, batchLabel));
    showEntryDialog(context, dialog, done);
    const QVariant result = co_await qCoro(reply.get(), &ListEntryReply::delivered);
    // Undefined from the callback arrives as an invalid variant; it and null both mean dismissed.
    if (!result.isValid() || result.isNull()) {
        co_return std::nullopt;
    }
    co_return result.toStringList();
}

EntryDialog *ListEntryDialogs::create(const QJSValue &options)
{
    const QJSValue oldValue = options.property(QStringLiteral("oldValue"));
    // Only a missing or null oldValue means adding. An empty string still opens the dialog for
    // editing, with an empty text.
    const std::optional<QString> old
        = oldValue.isUndefined() || oldValue.isNull() ? std::nullopt : std::optional<QString>(oldValue.toString());
    const QJSValue maxLength = options.property(QStringLiteral("maxLength"));
    auto *dialog = new EntryDialog(listEntryDialogSetup(listEntryItemsOf(options.property(QStringLiteral("items"))),
        old, maxLength.isNumber() ? maxLength.toInt() : TextInputLimits::value,
        listEntryValidatorOf(options.property(QStringLiteral("validator"))),
        options.property(QStringLiteral("batchLabel")).toString()));
    return dialog;
}

void ListEntryDialogs::show(QQuickItem *context, const QJSValue &options, const QJSValue &done)
{
    showEntryDialog(context, create(options), done);
}

} // namespace tovrin

#include "list_entry_dialog.moc"
