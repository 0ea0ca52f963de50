#include "foundation/sc-quit-signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = { SIGTERM, SIGINT, SIGHUP };
// The write end for the handler; -1 while nothing is installed.
volatile sig_atomic_t writeFd = -1;

void onSignal(int signalNumber)
{
    // Only async-signal-safe calls here: write(2), and errno kept for the code that was interrupted.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    if (writeFd >= 0) {
        // Non-blocking: when the pipe is full the program is already on its way out.
        [[maybe_unused]] const ssize_t written = ::write(writeFd, &number, 1);
    }
    errno = savedErrno;
}

}

SCQuitSignals::SCQuitSignals(QObject* parent)
    : QObject(parent)
{
}

SCQuitSignals::~SCQuitSignals()
{
    if (installed) {
        for (int signalNumber : kSignals)
            std::signal(signalNumber, SIG_DFL);
        writeFd = -1;
    }
    for (int fd : fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool SCQuitSignals::install()
{
    if (installed)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return false;
    writeFd = fds[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            for (int undo : kSignals)
                std::signal(undo, SIG_DFL);
            writeFd = -1;
            return false;
        }
    }
    installed = true;
    notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SCQuitSignals::readSignals);
    return true;
}

void SCQuitSignals::readSignals()
{
    unsigned char numbers[16];
    ssize_t count = 0;
    while ((count = ::read(fds[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            Q_EMIT quitRequested(numbers[i]);
    }
}
