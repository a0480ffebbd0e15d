/*
 * Turns a comma-separated text into a Switches value in one pass. Each word is trimmed, split at
 * its first '=' and matched against the known names. A word that does not fit adds a line to the
 * caller's error text and parsing goes on, so one call reports all the bad words together.
 */
#include "switches.h"

#include <QStringList>

namespace tovrin::standin {

Switches Switches::parse(const QString &text, QString &error)
{
    Switches switches;
    for (const QString &raw : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString word = raw.trimmed();
        const QString name = word.section(QLatin1Char('='), 0, 0);
        // Takes all that follows the first '=', so "log-requests=a=b" gives the value "a=b".
        const QString value = word.section(QLatin1Char('='), 1);
        bool ok = true;
        // Plain flags compare the whole word, not the name, so "busy=1" matches nothing and is
        // reported.
        if (word == QLatin1String("never-connect")) {
            switches.neverConnect = true;
        } else if (word == QLatin1String("ignore-sigterm")) {
            switches.ignoreSigterm = true;
        } else if (name == QLatin1String("delay-ms")) {
            switches.delayMs = value.toInt(&ok);
        } else if (name == QLatin1String("spill-over")) {
            switches.spillOver = value.toLongLong(&ok);
        } else if (name == QLatin1String("drop")) {
            // Repeats add up here, as in "drop=a,drop=b"; a repeated single-valued switch keeps
            // its last value.
            switches.drop.insert(value);
        } else if (name == QLatin1String("crash-on")) {
            switches.crashOn.insert(value);
        } else if (name == QLatin1String("crash-after-ms")) {
            switches.crashAfterMs = value.toInt(&ok);
        } else if (name == QLatin1String("log-requests")) {
            switches.logRequests = value;
        } else if (name == QLatin1String("ip-bodies")) {
            switches.ipBodies = value;
            ok = !value.isEmpty();
        } else if (word == QLatin1String("busy")) {
            switches.busy = true;
        } else if (name == QLatin1String("sent-counts")) {
            switches.sentCounts = value;
            ok = !value.isEmpty();
        } else {
            ok = false;
        }
        if (!ok) {
            error += QStringLiteral("unknown or malformed switch: %1\n").arg(word);
        }
    }
    return switches;
}

} // namespace tovrin::standin
