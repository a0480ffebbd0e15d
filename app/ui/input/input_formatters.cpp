/*
 * Shortens and flattens the text of input fields, measuring length in grapheme clusters. A
 * formatter list runs front to back, each formatter taking what the one before it returned, and
 * the grapheme limit is appended last so that it measures what the others leave.
 */
#include "ui/input/input_formatters.h"

#include <QTextBoundaryFinder>

namespace tovrin {

namespace {

// The code-unit position after the first n grapheme clusters, or -1 when the
// text has no more than n.
qsizetype graphemeCut(const QString &text, int n)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (finder.toNextBoundary() != -1) {
        // A boundary at the very start ends no cluster and must not be counted.
        if (finder.position() == 0) {
            continue;
        }
        ++seen;
        // Reaching n at the end of the text leaves nothing to cut: for n = 2, "ab" gives -1 and
        // "abc" gives 2.
        if (seen == n && finder.position() < text.size()) {
            return finder.position();
        }
    }
    return -1;
}

} // namespace

QString GraphemeLimitingFormatter::format(const QString &text) const
{
    // A negative limit means no limit. Zero has to be handled here, because graphemeCut never
    // matches a count of 0 and would let the whole text through.
    if (maxLength <= 0) {
        return maxLength == 0 ? QString() : text;
    }
    const qsizetype cut = graphemeCut(text, maxLength);
    return cut < 0 ? text : text.left(cut);
}

QString SingleLineFormatter::format(const QString &text) const
{
    QString line = text;
    // The pair goes first, so "a\r\nb" becomes "a b" with one space instead of two.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return line;
}

namespace InputFormatting {

int graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (finder.position() > 0) {
            ++count;
        }
    }
    return count;
}

QString apply(const std::optional<InputFormatters> &formatters, const QString &text)
{
    QString result = text;
    if (formatters) {
        for (const InputFormatter &formatter : *formatters) {
            result = std::visit([&result](const auto &f) { return f.format(result); }, formatter);
        }
    }
    return result;
}

std::optional<InputFormatters> limited(const std::optional<InputFormatters> &formatters, std::optional<int> maxLength)
{
    if (!maxLength) {
        return formatters;
    }
    InputFormatters result = formatters.value_or(InputFormatters{});
    result.append(GraphemeLimitingFormatter{*maxLength});
    return result;
}

} // namespace InputFormatting

} // namespace tovrin
