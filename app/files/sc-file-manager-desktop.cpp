// Handing list entries to the desktop: opening a file, showing it in the file manager.

#include "files/sc-file-manager.h"
#include "foundation/sc-logger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
constexpr int kShowItemsTimeoutMs = 10000; // a file manager started on demand takes a few seconds

}

void SCFileManager::openFile(const QString& path)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        tellUser(tr("Open"), tr("No application could open %1").arg(path));
}

void SCFileManager::showInFolder(const QString& path)
{
    const auto openFolder = [this, path] { openContainingFolder(path); };

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call
        = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath, kFileManagerService, QStringLiteral("ShowItems"));
    call << QStringList { QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()) } << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kShowItemsTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [openFolder](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (!finished->isError())
            return;
        SCLogger::instance()->info(
            QStringLiteral("[files] No file manager on the session bus (%1); opening the folder").arg(finished->error().message()));
        openFolder();
    });
}

// Run here rather than through the desktop services, which count an opener that started as success:
// its exit status tells whether a folder window came up.
void SCFileManager::openContainingFolder(const QString& path)
{
    const auto tellWhere = [this, path] {
        tellUser(tr("Show in Folder"),
            tr("No file manager could show the file. It is here: %1").arg(QDir::toNativeSeparators(path)));
    };
    // Not owned by the list: an opener that stays with the window it opened outlives a closed list.
    auto* opener = new QProcess;
    opener->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    opener->setStandardOutputFile(QProcess::nullDevice());
    connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    connect(opener, &QProcess::errorOccurred, opener, [opener](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            opener->deleteLater();
    });
    connect(opener, &QProcess::errorOccurred, this, [tellWhere](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        SCLogger::instance()->info(QStringLiteral("[files] xdg-open could not be started"));
        tellWhere();
    });
    connect(opener, &QProcess::finished, this, [tellWhere](int exitCode, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit && exitCode == 0)
            return;
        SCLogger::instance()->info(QStringLiteral("[files] xdg-open failed with exit code %1").arg(exitCode));
        tellWhere();
    });
    opener->start(QStringLiteral("xdg-open"),
        { QString::fromUtf8(QUrl::fromLocalFile(QFileInfo(path).absolutePath()).toEncoded()) });
}
