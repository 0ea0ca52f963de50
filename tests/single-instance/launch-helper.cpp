// One launch for the simultaneous-launch test: waits for a line on stdin, claims the key given as the
// argument and prints "instance" or "second". An instance then answers later launches until stdin closes.
#include "foundation/sc-single-instance.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    char go[8];
    if (!std::fgets(go, sizeof(go), stdin))
        return 2;
    SCSingleInstance guard(QString::fromLocal8Bit(argv[1]));
    const bool instance = guard.claim();
    std::puts(instance ? "instance" : "second");
    std::fflush(stdout);
    if (!instance)
        return 0;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return app.exec();
}
