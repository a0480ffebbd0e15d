// Takes the single-instance lock on the file given as the first argument and
// prints "acquired" or "refused". With "hold" it keeps the lock until killed.
#include "common/system/single_instance_lock.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

QCoro::Task<> run(tovrin::SingleInstanceLock &lock, bool hold)
{
    const bool acquired = co_await lock.acquire();
    std::printf("%s\n", acquired ? "acquired" : "refused");
    std::fflush(stdout);
    if (!(acquired && hold)) {
        QCoreApplication::exit(acquired ? 0 : 1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const bool hold = argc > 2 && QByteArray(argv[2]) == "hold";
    tovrin::SingleInstanceLock lock([path]() -> QCoro::Task<QString> { co_return path; });
    QTimer::singleShot(0, [&lock, hold] { run(lock, hold); });
    return app.exec();
}
