#pragma once

// @brief Tells views that the catalogue's language was loaded or changed.

#include <QObject>
#include <QString>

namespace tovrin {

/// One process-wide notifier. Every load reports its locale name here, so
/// that bound texts can refresh without a restart.
class LocaleNotifier : public QObject {
    Q_OBJECT
public:
    static LocaleNotifier &instance();

    /// Emits localeLoaded, and localeChanged when the name differs from the
    /// last one.
    void notifyLoaded(const QString &localeName);

signals:
    void localeLoaded(const QString &localeName);
    void localeChanged(const QString &localeName);

private:
    LocaleNotifier() = default;
    QString last_;
};

} // namespace tovrin
