#include "engine/sc-obs-wrapper.h"

#include "foundation/sc-logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

constexpr int kStopped = 2;
// Often enough that a disk another program fills at once is seen before the next fragment is written.
constexpr int kDiskCheckMs = 50;
// Free space is turned into a write rate over at least this long, so one burst (a key frame, a
// muxer flush) does not count as the rate.
constexpr qint64 kRateWindowMs = 1000;
// The stop drains what the encoder and muxer still hold and writes the file's trailer: room for this
// many seconds at the recording's rate stays free.
constexpr qint64 kMarginSeconds = 3;
constexpr qint64 kMarginFixedBytes = 512 * 1024;
// The trailer's index grows with the recording's length (a few bytes per video frame and audio packet).
constexpr qint64 kIndexBytesPerSecond = 2048;
// HLS names its segments <list name without extension><number>.ts and writes the list through
// <list name>.tmp; room for a ten-digit segment number.
const QString kSegmentNumberReserve = QStringLiteral("0123456789.ts");

qint64 longestNameBytes(const QFileInfo& file, const char* formatName)
{
    const qint64 name = file.fileName().toUtf8().size();
    if (qstrcmp(formatName, "hls") != 0)
        return name;
    return std::max(name + 4, qint64((file.completeBaseName() + kSegmentNumberReserve).toUtf8().size()));
}

qint64 nameLimit(const QByteArray& folder)
{
    const long limit = ::pathconf(folder.constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

// A new descriptor of the file that was at `path` before its folder was removed: the writer still has
// it open, so its content is still there. -1 when no descriptor of this process names it.
int reopenRemovedFile(const QString& path)
{
    const QByteArray wanted = QFile::encodeName(path) + " (deleted)";
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& name : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray link = QFile::encodeName(descriptors.filePath(name));
        char target[PATH_MAX];
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length > 0 && QByteArray(target, int(length)) == wanted)
            return ::open(link.constData(), O_RDONLY | O_CLOEXEC);
    }
    return -1;
}

// Copies everything `fd` holds into a new file at `path`; false when it could not be written.
bool copyDescriptorTo(int fd, const QString& path)
{
    QFile source;
    QFile copy(path);
    if (!source.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !source.seek(0)
        || !copy.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    QByteArray chunk;
    while (!(chunk = source.read(4 * 1024 * 1024)).isEmpty()) {
        if (copy.write(chunk) != chunk.size())
            return false;
    }
    return copy.flush();
}

}

QString OBSWrapper::outputPathProblem() const
{
    const QString url = outputSettings ? QString::fromUtf8(obs_data_get_string(outputSettings, "url")) : QString();
    if (url.isEmpty())
        return {};
    const QFileInfo file(url);
    const QByteArray folder = QFile::encodeName(file.absolutePath());
    const char* reason = nullptr;
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0 && errno != ENOTDIR)
        reason = QT_TR_NOOP("The folder does not exist.");
    else if (!S_ISDIR(info.st_mode))
        reason = QT_TR_NOOP("A part of the folder path is a file, not a folder.");
    else if (::access(folder.constData(), W_OK | X_OK) != 0)
        reason = QT_TR_NOOP("The folder cannot be written to.");
    else if (longestNameBytes(file, obs_data_get_string(outputSettings, "format_name")) > nameLimit(folder))
        reason = QT_TR_NOOP("The file name is too long.");
    else if (QStorageInfo(file.absolutePath()).bytesAvailable() < diskMarginBytes())
        reason = QT_TR_NOOP("The disk is full.");
    if (!reason)
        return {};
    SCLogger::instance()->error(QStringLiteral("[recording] cannot record to %1: %2").arg(url, QLatin1String(reason)));
    return tr("Cannot record to %1. %2").arg(url, tr(reason));
}

qint64 OBSWrapper::diskMarginBytes() const
{
    const qint64 nominal = qint64(recordingKbps) * 1000 / 8;
    const qint64 seconds = recordingClock.isValid() ? recordingClock.elapsed() / 1000 : 0;
    return std::max(nominal, peakBytesPerSecond) * kMarginSeconds + kMarginFixedBytes + seconds * kIndexBytesPerSecond;
}

void OBSWrapper::startDiskWatch()
{
    watchedFolder = QFileInfo(QString::fromUtf8(obs_data_get_string(outputSettings, "url"))).absolutePath();
    recordingClock.start();
    lastFreeBytes = -1;
    lastFreeCheckMs = 0;
    peakBytesPerSecond = 0;
    diskWatch.setInterval(kDiskCheckMs);
    connect(&diskWatch, &QTimer::timeout, this, &OBSWrapper::checkFreeSpace, Qt::UniqueConnection);
    diskWatch.start();
}

void OBSWrapper::stopDiskWatch()
{
    diskWatch.stop();
}

void OBSWrapper::checkFreeSpace()
{
    if (!recordingStarted) {
        stopDiskWatch();
        return;
    }
    if (!QFileInfo(watchedFolder).isDir()) {
        stopForRemovedFolder();
        return;
    }
    const QStorageInfo storage(watchedFolder);
    if (!storage.isValid())
        return;
    const qint64 free = storage.bytesAvailable();
    const qint64 now = recordingClock.elapsed();
    if (lastFreeBytes < 0 || now - lastFreeCheckMs >= kRateWindowMs) {
        if (lastFreeBytes >= 0 && free < lastFreeBytes)
            peakBytesPerSecond = std::max(peakBytesPerSecond, (lastFreeBytes - free) * 1000 / (now - lastFreeCheckMs));
        lastFreeBytes = free;
        lastFreeCheckMs = now;
    }
    const qint64 margin = diskMarginBytes();
    if (free >= margin)
        return;

    // Stop while the file can still be finished: it plays up to this moment.
    SCLogger::instance()->error(QStringLiteral("[recording] only %1 bytes left on the disk of %2, %3 are needed to "
                                               "finish the file; stopping the recording")
                                    .arg(free)
                                    .arg(watchedFolder)
                                    .arg(margin));
    setRecordingError(tr("The disk is almost full, so the recording was stopped. What was recorded until then is kept."));
    stopDiskWatch();
    failedBySelf = finishOutput(false) != 0;
    recordingStarted = false;
    paused = false;
    stopReported = true;
    Q_EMIT recordStatusChanged(kStopped);
}

bool OBSWrapper::recordingDiskFull() const
{
    // From the output's settings, which stay as they are while it runs (the watch's folder is set
    // only after the output started).
    const QStorageInfo storage(QFileInfo(QString::fromUtf8(obs_data_get_string(outputSettings, "url"))).absolutePath());
    return storage.isValid() && storage.bytesAvailable() < kMarginFixedBytes;
}

void OBSWrapper::stopForRemovedFolder()
{
    const QString url = QString::fromUtf8(obs_data_get_string(outputSettings, "url"));
    SCLogger::instance()->error(
        QStringLiteral("[recording] the folder %1 was removed during the recording; stopping it").arg(watchedFolder));
    stopDiskWatch();
    // The writer still holds the removed file: a descriptor of our own keeps its content after the
    // stop closes it, and it is written back to where the recording was going.
    const int removed = reopenRemovedFile(url);
    failedBySelf = finishOutput(false) != 0;
    bool kept = false;
    if (removed >= 0) {
        kept = QDir().mkpath(watchedFolder) && copyDescriptorTo(removed, url);
        ::close(removed);
        if (!kept)
            QFile::remove(url);
    }
    if (kept) {
        SCLogger::instance()->info(QStringLiteral("[recording] what was recorded was written back to %1").arg(url));
        setRecordingError(
            tr("The folder %1 was removed during the recording, so the recording was stopped. What was recorded until then was saved again in a new folder of that name.")
                .arg(watchedFolder));
    } else {
        setRecordingError(
            tr("The folder %1 was removed during the recording, so the recording was stopped. What was recorded could not be kept.")
                .arg(watchedFolder));
    }
    recordingStarted = false;
    paused = false;
    stopReported = true;
    Q_EMIT recordStatusChanged(kStopped);
}
