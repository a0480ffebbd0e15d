/*
 * Points the process environment at folders in a temporary directory. The constructor keeps the
 * old values, creates the folders and sets the variables; the destructor puts the old values back.
 */
#include "support/temp_home.h"

#include <QDir>
#include <QStandardPaths>

namespace tovrin::test {

TempHome::TempHome()
    : oldHome_(qgetenv("HOME"))
    , oldData_(qgetenv("XDG_DATA_HOME"))
    , oldConfig_(qgetenv("XDG_CONFIG_HOME"))
    , oldCache_(qgetenv("XDG_CACHE_HOME"))
{
    QDir root(dir_.path());
    root.mkpath(QStringLiteral(".local/share"));
    root.mkpath(QStringLiteral(".config"));
    root.mkpath(QStringLiteral(".cache"));
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral(".local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral(".config")).toUtf8());
    qputenv("XDG_CACHE_HOME", root.filePath(QStringLiteral(".cache")).toUtf8());
}

namespace {
void restore(const char *name, const QByteArray &value)
{
    // qgetenv() returns a null array for an unset variable but an empty one for a variable set to
    // nothing, so each returns to its former state.
    if (value.isNull()) {
        qunsetenv(name);
    } else {
        qputenv(name, value);
    }
}
} // namespace

TempHome::~TempHome()
{
    restore("HOME", oldHome_);
    restore("XDG_DATA_HOME", oldData_);
    restore("XDG_CONFIG_HOME", oldConfig_);
    restore("XDG_CACHE_HOME", oldCache_);
}

} // namespace tovrin::test
