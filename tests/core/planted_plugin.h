#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace tovrin::test {

/// Plants the marking library as a network-access backend in the plugin
/// folder `folder` (made open to every account, so that a core running as
/// another one can leave its mark); answers the mark's path, which exists
/// once some process loaded the library.
inline QString plantPlugin(const QString &folder)
{
    const QString backends = QDir(folder).filePath(QStringLiteral("networkaccess"));
    QDir().mkpath(backends);
    for (const QString &made : {folder, backends}) {
        QFile::setPermissions(made,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    }
    const QString library = QDir(backends).filePath(QStringLiteral("libplanted.so"));
    QFile::remove(library);
    QFile::copy(QStringLiteral(TOVRIN_PLANTED_PLUGIN), library);
    QFile::setPermissions(library,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::ExeOther);
    return library + QStringLiteral(".loaded");
}

/// The variables through which a caller points Qt at plugins, imports and
/// libraries of its choosing.
inline QStringList qtPathVariables()
{
    return {QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"),
        QStringLiteral("QML_IMPORT_PATH"), QStringLiteral("QML2_IMPORT_PATH")};
}

} // namespace tovrin::test
