/*
 * Backs two settings rows, one that edits a single text and one that edits a list of strings.
 * Neither keeps its own copy of the stored value: both read it from their binding on demand, and
 * an accepted answer goes out through the binding's write(). One shared changed signal covers the
 * properties of a row, and it also fires on a locale load because messages and counts are worded
 * in the current language. A text is normalised, checked and compared with the stored one, in that
 * order, before it is written.
 */
#include "views/settings_rows/config_rows.h"

#include "l10n/locale_notifier.h"

#include <QJSValue>

namespace tovrin {

ConfigTextState::ConfigTextState(QObject *parent)
    : QObject(parent)
{
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &ConfigTextState::changed);
}

void ConfigTextState::setBinding(SettingBinding *binding)
{
    if (binding_ == binding) {
        return;
    }
    // The old connection goes before the new one is made, or the row would keep announcing changes
    // of a setting it no longer shows. A null binding is allowed and leaves the row reading as
    // empty text.
    disconnect(valueConnection_);
    binding_ = binding;
    if (binding != nullptr) {
        valueConnection_ = connect(binding, &SettingBinding::valueChanged, this, &ConfigTextState::changed);
    }
    emit changed();
}

void ConfigTextState::setTitle(const QString &title)
{
    if (title_ != title) {
        title_ = title;
        emit changed();
    }
}

void ConfigTextState::setAllowEmpty(bool allow)
{
    if (allowEmpty_ != allow) {
        allowEmpty_ = allow;
        emit changed();
    }
}

void ConfigTextState::setObscure(bool obscure)
{
    if (obscure_ != obscure) {
        obscure_ = obscure;
        emit changed();
    }
}

void ConfigTextState::setNormalizer(const QJSValue &function)
{
    jsNormalizer_ = function;
    // Cleared first, so that a value which can't be called, such as null, removes the earlier
    // normaliser.
    normalizer_ = nullptr;
    if (function.isCallable()) {
        normalizer_ = [function](const QString &text) -> std::optional<QString> {
            const QJSValue answer = QJSValue(function).call({QJSValue(text)});
            if (answer.isNull() || answer.isUndefined()) {
                return std::nullopt;
            }
            return answer.toString();
        };
    }
    emit changed();
}

void ConfigTextState::setValidator(const QJSValue &function)
{
    jsValidator_ = function;
    validator_ = nullptr;
    if (function.isCallable()) {
        validator_ = [function](const QString &text, const AppLocalizations &) -> std::optional<QString> {
            const QJSValue answer = QJSValue(function).call({QJSValue(text)});
            // Null or undefined lets the text pass; any other answer becomes the error message.
            if (answer.isNull() || answer.isUndefined()) {
                return std::nullopt;
            }
            return answer.toString();
        };
    }
    emit changed();
}

void ConfigTextState::setNormalizer(Normalizer normalizer)
{
    // Drops the script function, so the QML property doesn't go on reporting one that is no longer
    // used. There is no equality test before the signal because std::function objects can't be
    // compared.
    jsNormalizer_ = QJSValue();
    normalizer_ = std::move(normalizer);
    emit changed();
}

void ConfigTextState::setValidator(Validator validator)
{
    jsValidator_ = QJSValue();
    validator_ = std::move(validator);
    emit changed();
}

QString ConfigTextState::current() const
{
    return binding_ ? binding_->value().toString() : QString();
}

QVariant ConfigTextState::subtitle() const
{
    const QString text = current();
    if (obscure_ || text.isEmpty()) {
        return {};
    }
    return text;
}

std::optional<QString> ConfigTextState::normalize(const std::optional<QString> &text) const
{
    if (!text) {
        return std::nullopt;
    }
    if (normalizer_) {
        // No answer keeps the text as typed. An empty string does count as an answer and replaces
        // the text.
        return normalizer_(*text).value_or(*text);
    }
    return text;
}

std::optional<QString> ConfigTextState::check(const QString &text) const
{
    // Normalising comes first, so emptiness is judged on what would be stored: with a trimming
    // normaliser, three spaces count as empty. The validator therefore never receives an empty
    // text; allowEmpty_ alone decides that case.
    const QString normalized = normalize(text).value_or(QString());
    const AppLocalizations &l10n = currentAppLocalizations();
    if (!normalized.isEmpty()) {
        return validator_ ? validator_(normalized, l10n) : std::nullopt;
    }
    if (allowEmpty_) {
        return std::nullopt;
    }
    return l10n.emptyTip(title_);
}

QVariant ConfigTextState::validate(const QString &text) const
{
    const std::optional<QString> message = check(text);
    return message ? QVariant(*message) : QVariant();
}

void ConfigTextState::submit(const QVariant &result)
{
    if (!result.isValid() || result.isNull() || binding_ == nullptr) {
        return;
    }
    // The dialog refuses what fails the checks; any other caller is held to
    // them too.
    const std::optional<QString> normalized = normalize(result.toString());
    // check() normalises again, so both calls must start from the raw text. With a trimming
    // normaliser and "a" stored, " a " becomes "a" and nothing is written.
    if (normalized && !check(result.toString()) && *normalized != current()) {
        binding_->write(*normalized);
    }
}

ConfigListState::ConfigListState(QObject *parent)
    : QObject(parent)
{
    connect(&LocaleNotifier::instance(), &LocaleNotifier::localeLoaded, this, &ConfigListState::changed);
}

void ConfigListState::setBinding(SettingBinding *binding)
{
    if (binding_ == binding) {
        return;
    }
    disconnect(valueConnection_);
    binding_ = binding;
    if (binding != nullptr) {
        valueConnection_ = connect(binding, &SettingBinding::valueChanged, this, &ConfigListState::changed);
    }
    emit changed();
}

QStringList ConfigListState::items() const
{
    return binding_ ? binding_->value().toStringList() : QStringList();
}

QString ConfigListState::subtitle() const
{
    const AppLocalizations &l10n = currentAppLocalizations();
    const qsizetype count = items().size();
    return count == 0 ? l10n.none() : l10n.itemsCount(count);
}

void ConfigListState::submit(const QVariant &result)
{
    // A JavaScript array can arrive wrapped in a QJSValue; unwrapping it gives a QVariantList,
    // which the type test below can recognise.
    const QVariant list = result.typeId() == qMetaTypeId<QJSValue>() ? result.value<QJSValue>().toVariant() : result;
    // The type is tested rather than convertibility, because toStringList() would turn a plain
    // string into a list of one entry. An empty list passes and clears the setting.
    if (binding_ == nullptr || (list.typeId() != QMetaType::QVariantList && list.typeId() != QMetaType::QStringList)) {
        return;
    }
    // Compared in order: the same entries in another order are a change.
    const QStringList next = list.toStringList();
    if (next != items()) {
        binding_->write(next);
    }
}

} // namespace tovrin
