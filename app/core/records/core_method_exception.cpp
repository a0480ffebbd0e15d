/*
 * Turns a failed core call into one exception whose text is built once, in the constructor. what()
 * then hands out the stored text without allocating, which suits its noexcept.
 */
#include "core/records/core_method_exception.h"

#include "base/secret_text.h"

namespace tovrin {

// Members are initialised in the order they are declared, and toString reads the other three, so
// what_ must stay declared last.
CoreMethodException::CoreMethodException(QString code, QString message, std::optional<Json> details)
    : code_(std::move(code))
    , message_(std::move(message))
    , details_(std::move(details))
    , what_(toString().toStdString())
{
}

bool CoreMethodException::isCoreUnavailable() const
{
    return code_ == u"transport_disconnected" || code_ == u"transport_error";
}

QString CoreMethodException::toString() const
{
    QString detailsText = QStringLiteral("null");
    // A text is shown bare, without JSON quotes. get_ref throws on any other type, hence the
    // check; this branch is masked only by the final maskedSecretText.
    if (details_ && details_->is_string()) {
        detailsText = QString::fromStdString(details_->get_ref<const std::string &>());
    } else if (details_) {
        detailsText = maskedJsonText(*details_);
    }
    return maskedSecretText(QStringLiteral("CoreMethodException(%1, %2, %3)").arg(code_, message_, detailsText));
}

} // namespace tovrin
