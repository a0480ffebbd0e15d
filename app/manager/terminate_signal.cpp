/*
 * Turns SIGTERM into a Qt signal through a pipe: the handler writes a byte, the notifier wakes the
 * event loop, and drain() empties the pipe and emits.
 */
#include "manager/terminate_signal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace tovrin {

namespace {

// Written by the handler only: the one thing it may touch.
volatile std::sig_atomic_t writeEnd = -1;

extern "C" void onTerminate(int)
{
    // The interrupted code may be about to read errno, so write() must not leave a changed value
    // behind.
    const int saved = errno;
    if (writeEnd >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up; nothing is lost.
        [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    }
    errno = saved;
}

} // namespace

TerminateSignal::TerminateSignal(QObject *parent)
    : QObject(parent)
{
    if (writeEnd >= 0) {
        throw std::logic_error("the terminate signal is already open");
    }
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and the loop in drain()
    // ends once the pipe is empty.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("terminate signal pipe failed");
    }
    writeEnd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

TerminateSignal::~TerminateSignal()
{
    ::signal(SIGTERM, SIG_DFL);
    // Cleared before the pipe closes, so the handler never sees a closed descriptor.
    writeEnd = -1;
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TerminateSignal::drain()
{
    char bytes[64];
    bool any = false;
    // Several signals that arrive before this runs give one received().
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
        any = true;
    }
    if (any) {
        emit received();
    }
}

} // namespace tovrin
