#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace tovrin {

/// @brief The process's SIGTERM as a signal on the UI thread.
///
/// The handler only writes one byte to a pipe (all a signal handler may
/// safely do); a socket notifier on the pipe's other end emits `received`.
/// One may be open at a time; closing it restores the default action.
class TerminateSignal : public QObject {
    Q_OBJECT

public:
    explicit TerminateSignal(QObject *parent = nullptr);
    ~TerminateSignal() override;
    TerminateSignal(const TerminateSignal &) = delete;
    TerminateSignal &operator=(const TerminateSignal &) = delete;

signals:
    void received();

private:
    void drain();

    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tovrin
