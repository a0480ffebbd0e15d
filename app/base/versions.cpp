/*
 * Orders two version strings by reading each into four integers and comparing them from the first
 * to the last, so 1.10 sorts after 1.9. Both strings are read in full before comparing.
 */
#include "base/versions.h"

#include <QStringList>

#include <array>

namespace tovrin {

namespace {

qint64 piece(const QString &text, const QString &version)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok) {
        throw FormatError(QStringLiteral("Invalid version number \"%1\" in \"%2\"").arg(text, version).toStdString());
    }
    return value;
}

// "1.2+7" becomes {1, 2, 0, 7}. Pieces past the third, or after a second '+', are dropped unread;
// an empty string still yields one empty piece, which throws.
std::array<qint64, 4> parts(const QString &version)
{
    const QStringList halves = version.split(u'+');
    const QStringList pieces = halves.front().split(u'.');
    std::array<qint64, 4> out{};
    for (qsizetype i = 0; i < 3; ++i) {
        out[static_cast<std::size_t>(i)] = i < pieces.size() ? piece(pieces[i], version) : 0;
    }
    out[3] = halves.size() > 1 ? piece(halves[1], version) : 0;
    return out;
}

} // namespace

int compareVersions(const QString &a, const QString &b)
{
    const auto left = parts(a);
    const auto right = parts(b);
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (left[i] != right[i]) {
            return left[i] < right[i] ? -1 : 1;
        }
    }
    return 0;
}

} // namespace tovrin
