// Handing list entries to the desktop: opening a file, showing it in the file manager.

#include "files/sc-file-manager.h"
#include "foundation/sc-logger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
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
    const QString folder = QFileInfo(path).absolutePath();
    const auto openFolder = [this, folder] {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            tellUser(tr("Show in Folder"), tr("No application could open %1").arg(folder));
    };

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
