/*
 * Makes the kit callable from QML by forwarding each call, after turning loosely typed values into
 * what the kit takes. An absent date becomes an empty optional or 0, and both end as "-".
 */
#include "tovrin/views/tovrin_kit_qml.h"

#include "tovrin/views/tovrin_kit.h"

#include <QImageReader>

#include <optional>

namespace tovrin {
namespace {

// Undefined arrives as an invalid variant and null as a null one. Text that is no number, such as
// "abc", fails the conversion and counts as absent too.
std::optional<std::int64_t> kitEpochOf(const QVariant &value)
{
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    if (!value.isValid() || value.isNull() || !ok) {
        return std::nullopt;
    }
    return seconds;
}

} // namespace

QString TovrinKitQml::errorText(const QString &text)
{
    return TovrinKit::errorText(text);
}

QString TovrinKitQml::plainText(const QVariant &html)
{
    if (!html.isValid() || html.isNull()) {
        return TovrinKit::plainText(std::nullopt);
    }
    return TovrinKit::plainText(html.toString());
}

QString TovrinKitQml::formatDate(const QVariant &epochSeconds)
{
    return TovrinKit::formatDate(kitEpochOf(epochSeconds));
}

QString TovrinKitQml::formatDateTime(const QVariant &epochSeconds)
{
    return TovrinKit::formatDateTime(kitEpochOf(epochSeconds).value_or(0));
}

QString TovrinKitQml::formatMoney(qint64 cents)
{
    return TovrinKit::formatMoney(cents);
}

QString TovrinKitQml::formatTraffic(qint64 bytes)
{
    return TovrinKit::formatTraffic(bytes);
}

void TovrinKitQml::showError(QObject *view, const QString &text)
{
    TovrinKit::showError(view, text);
}

void TovrinKitQml::showSuccess(QObject *view, const QString &text)
{
    TovrinKit::showSuccess(view, text);
}

QColor TovrinKitQml::tovrinWellColor(QQuickItem *view)
{
    return TovrinKit::tovrinWellColor(view);
}

bool TovrinKitQml::imageLoads(const QUrl &source)
{
    // QImageReader takes file names, not URLs: "qrc:/img/a.png" is read as ":/img/a.png". A URL
    // that is neither a resource nor a local file gives an empty path and so false.
    const QString path = source.scheme() == u"qrc" ? QLatin1Char(':') + source.path() : source.toLocalFile();
    if (path.isEmpty()) {
        return false;
    }
    QImageReader reader(path);
    return reader.canRead();
}

} // namespace tovrin
