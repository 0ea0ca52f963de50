// Installs the crash handler, then dies the way its argument says.
#include "foundation/sc-crash-handler-macos.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <cstring>

// The deep and overflowing recursions are the point of this program.
#pragma GCC diagnostic ignored "-Winfinite-recursion"

namespace {

volatile int g_sink = 0;

[[gnu::noinline]] void recurseThenAbort(int depth)
{
    if (depth == 0)
        std::abort();
    recurseThenAbort(depth - 1);
    g_sink = g_sink + 1;
}

[[gnu::noinline]] int overflow(int depth)
{
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    return overflow(depth + 1) + pad[0];
}

}

int main(int argc, char* argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("Zentravo"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quilbern"));
    SCCrashHandlerMacOS::initialize();
    QCoreApplication app(argc, argv);

    const char* how = argc > 1 ? argv[1] : "";
    if (std::strcmp(how, "segv") == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(how, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(how, "bus") == 0) {
        std::raise(SIGBUS);
    } else if (std::strcmp(how, "deep") == 0) {
        recurseThenAbort(300);
    } else if (std::strcmp(how, "overflow") == 0) {
        return overflow(0);
    }
    return 3;
}
