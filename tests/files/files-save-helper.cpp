// Saves the file list for the store's crash and write-failure tests.
//   files-save-helper loop <path>     adds <path> and saves, prints "ready", then goes on forever
//   files-save-helper limited <path>  limits its file size to 64 KiB, adds <path>, prints "saved <0|1>"

#include "files/sc-file-manager.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quilbern"));
    QCoreApplication::setApplicationName(QStringLiteral("Zentravo"));
    if (argc != 3)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);

    if (mode == QStringLiteral("limited")) {
        constexpr rlim_t kLimit = 64 * 1024;
        const rlimit limit { kLimit, kLimit };
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 3;
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
        SCFileManager manager;
        manager.addFile(path, QStringLiteral("video"));
        std::printf("saved %d\n", manager.saveToFile() ? 1 : 0);
        return 0;
    }
    if (mode != QStringLiteral("loop"))
        return 2;
    SCFileManager manager;
    manager.addFile(path, QStringLiteral("video"));
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        manager.addFile(path, QStringLiteral("video"));
}
