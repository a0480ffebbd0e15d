/*
 * Splits a typed search into lower-cased terms and tests each as a substring of an item's joined
 * fields.
 */
#include "common/ui_text/search.h"

#include <QRegularExpression>

namespace tovrin {

SearchQuery::SearchQuery(const QString &text)
{
    // Compiled once; the Unicode option makes \s split on spaces such as U+3000 too.
    static const QRegularExpression termSeparator(
        QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    terms_ = text.toLower().split(termSeparator, Qt::SkipEmptyParts);
}

bool SearchQuery::matches(const QList<std::optional<QString>> &fields) const
{
    return terms_.isEmpty() || matchesText(textOf(fields));
}

bool SearchQuery::matchesText(const QString &text) const
{
    for (const QString &term : terms_) {
        if (!text.contains(term)) {
            return false;
        }
    }
    return true;
}

QString SearchQuery::textOf(const QList<std::optional<QString>> &fields)
{
    QStringList present;
    for (const auto &field : fields) {
        if (field) {
            present.append(*field);
        }
    }
    // Terms hold no whitespace, so the line feed stops "bc" matching across "ab" and "cd".
    return present.join(QLatin1Char('\n')).toLower();
}

} // namespace tovrin
