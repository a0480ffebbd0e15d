// A library planted in a Qt plugin folder as a network-access backend, the
// kind every QNetworkAccessManager loads: whoever loads it, it leaves a mark
// beside itself ("<library>.loaded") before any of its code is asked for.

#include <QObject>
#include <QtPlugin>

#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

int anchor = 0;

__attribute__((constructor)) void markLoaded()
{
    Dl_info info{};
    if (::dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) {
        return;
    }
    const std::string mark = std::string(info.dli_fname) + ".loaded";
    const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
    }
}

} // namespace

class PlantedBackend : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.NetworkAccessBackendFactory")
};

#include "planted_plugin.moc"
