#include "platform/x11-connection-loss.h"

#include "foundation/sc-crash-handler-macos.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <obs-nix-platform.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The toolkit's own words just before it ends the process over a broken connection.
const QString kToolkitLossPrefix = QStringLiteral("The X11 connection broke");
// Longest the finishing work may take before the process ends anyway.
constexpr std::chrono::seconds kFinishBound { 40 };

// How long a fault waits for libobs's connection to show the server's end: 40 x 5 ms.
constexpr long kServerEndStepNs = 5'000'000;
constexpr int kServerEndSteps = 40;

enum State { Watching, Posted, Finishing };

std::function<void()> lossHandler;
// The socket of libobs's X connection, looked at from inside the crash handler. libobs's hotkey thread
// has a connection of its own that cannot be reached, but every connection ends with the server.
int libobsSocket = -1;
std::atomic<int> state { Watching };
QtMessageHandler previousHandler = nullptr;

[[noreturn]] void endProcess()
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(1);
}

[[noreturn]] void finishOnGuiThread()
{
    state = Finishing;
    // A finishing step that hangs on the dead connection must not keep the process alive.
    std::thread([] {
        std::this_thread::sleep_for(kFinishBound);
        endProcess();
    }).detach();
    if (lossHandler)
        lossHandler();
    endProcess();
}

bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// On the GUI thread the finishing runs at once; another thread hands it over and waits for the end.
void connectionLost()
{
    if (onGuiThread()) {
        if (state != Finishing)
            finishOnGuiThread();
        return;
    }
    int expected = Watching;
    if (state.compare_exchange_strong(expected, Posted)) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
            if (state != Finishing)
                finishOnGuiThread();
        }, Qt::QueuedConnection);
    }
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

void messageHook(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
    if (message.startsWith(kToolkitLossPrefix))
        connectionLost();
}

// Whether the X server closed libobs's connection: a peek at its socket reads the end of the stream.
// recv() is async-signal-safe; the peek takes nothing from the X library's stream.
bool libobsConnectionClosed()
{
    char next = 0;
    const ssize_t peeked = ::recv(libobsSocket, &next, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked == 0 || (peeked < 0 && (errno == ECONNRESET || errno == EPIPE));
}

// A server that ends closes its connections one after the other: the faulting thread's may be closed
// a moment before libobs's, so the answer is awaited briefly (nanosleep() is async-signal-safe too).
bool faultOnDeadConnection(int)
{
    if (libobsSocket < 0)
        return false;
    const int savedErrno = errno;
    bool closed = libobsConnectionClosed();
    const timespec step { 0, kServerEndStepNs };
    for (int i = 0; !closed && i < kServerEndSteps; ++i) {
        ::nanosleep(&step, nullptr);
        closed = libobsConnectionClosed();
    }
    errno = savedErrno;
    return closed;
}

int xlibIoError(Display*)
{
    std::fputs("Zentravo: the connection to the X server was lost\n", stderr);
    connectionLost();
    return 0;
}

}

namespace X11ConnectionLoss {

void install(std::function<void()> onLoss)
{
    lossHandler = std::move(onLoss);
    previousHandler = qInstallMessageHandler(messageHook);
    XSetIOErrorHandler(xlibIoError);
    if (auto* display = static_cast<Display*>(obs_get_nix_platform_display()))
        libobsSocket = xcb_get_file_descriptor(XGetXCBConnection(display));
    SCCrashHandlerMacOS::setFaultFilter(faultOnDeadConnection);
}

}
