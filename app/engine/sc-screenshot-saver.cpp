#include "engine/sc-screenshot-saver.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QStandardPaths>

namespace {

const QString kSaveLocationKey = QStringLiteral("screenshot/saveLocation");
const QString kFormatKey = QStringLiteral("screenshot/format");
const QString kCopyToClipboardKey = QStringLiteral("screenshot/copyToClipboard");

// The start default of the screenshot folder.
QString defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Zentravo");
}

}

SCScreenshot::SCScreenshot(QObject* parent)
    : QObject(parent)
{
    m_saveDirectory = configuredDirectory();
    ensureDirectoryExists(m_saveDirectory);
}

bool SCScreenshot::saveScreenshot(const QPixmap& pixmap, const QString& path)
{
    // Re-read so that a folder chosen meanwhile applies to this save.
    m_saveDirectory = configuredDirectory();
    ensureDirectoryExists(m_saveDirectory);

    if (pixmap.isNull()) {
        emit error(tr("Cannot save empty screenshot"));
        return false;
    }

    const QString target = path.isEmpty() ? uniqueAutomaticPath() : path;
    ensureDirectoryExists(QFileInfo(target).absolutePath());

    const QByteArray format = m_settings.value(kFormatKey).toString().toLower().toUpper().toLocal8Bit();
    if (!pixmap.save(target, format.constData())) {
        emit error(tr("Failed to save screenshot to %1").arg(target));
        return false;
    }

    m_lastSavedPath = target;
    if (m_settings.value(kCopyToClipboardKey, true).toBool())
        QGuiApplication::clipboard()->setPixmap(pixmap, QClipboard::Clipboard);
    emit screenshotSaved(target);
    return true;
}

QString SCScreenshot::getLastSavedPath() const
{
    return m_lastSavedPath;
}

QString SCScreenshot::generateFileName() const
{
    return QStringLiteral("Screenshot_%1.%2")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")),
            m_settings.value(kFormatKey).toString().toLower());
}

QString SCScreenshot::ensureDirectoryExists(const QString& path) const
{
    const QDir dir(path);
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    return dir.absolutePath();
}

QString SCScreenshot::configuredDirectory() const
{
    const QString stored = m_settings.value(kSaveLocationKey).toString();
    // Only a full path: a relative one would depend on the folder the program was started from.
    return QDir::isAbsolutePath(stored) ? stored : defaultDirectory();
}

QString SCScreenshot::uniqueAutomaticPath() const
{
    // Two screenshots within one second share a name; number the later ones instead of replacing.
    const QFileInfo base(m_saveDirectory + QLatin1Char('/') + generateFileName());
    QString candidate = base.filePath();
    for (int n = 1; QFileInfo::exists(candidate); ++n) {
        candidate = QStringLiteral("%1/%2_%3.%4")
                        .arg(base.path(), base.completeBaseName(), QString::number(n), base.suffix());
    }
    return candidate;
}
