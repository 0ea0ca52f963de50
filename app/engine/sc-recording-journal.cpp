#include "engine/sc-recording-journal.h"

#include "foundation/sc-bundled-tools.h"
#include "foundation/sc-logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

const QString kRecordName = QStringLiteral("recording-in-progress.json");
constexpr qint64 kRecordReadLimit = 1024 * 1024;
// ffmpeg reads and writes the whole file once; generous for hours of video on a slow disk.
constexpr int kRepairTimeoutMs = 30 * 60 * 1000;
// ffprobe reads the first packet only.
constexpr int kProbeTimeoutMs = 60 * 1000;
// A repair needs about the file's size again; below that (and a little) the disk is full for it.
constexpr qint64 kRepairSpareBytes = 1024 * 1024;

const QString kPath = QStringLiteral("path");
const QString kKind = QStringLiteral("kind");
const QString kDevice = QStringLiteral("device");
const QString kInode = QStringLiteral("inode");
const QString kRepairedDevice = QStringLiteral("repairedDevice");
const QString kRepairedInode = QStringLiteral("repairedInode");
const QString kState = QStringLiteral("state");
const QString kFinished = QStringLiteral("finished");

// One process writes the record, from the GUI thread and the recovery's worker.
QMutex recordMutex;

// The regular file at `path`, never through a symbolic link; nothing when there is none.
std::optional<SCRecordingJournal::Identity> regularFile(const QString& path, struct stat* info = nullptr)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    if (info)
        *info = status;
    return SCRecordingJournal::Identity { quint64(status.st_dev), quint64(status.st_ino) };
}

// Numbers beyond a double's exact range stay exact as text.
QString number(quint64 value)
{
    return QString::number(value);
}

SCRecordingJournal::Identity identityOf(const QJsonObject& object, const QString& deviceKey, const QString& inodeKey)
{
    return { object.value(deviceKey).toString().toULongLong(), object.value(inodeKey).toString().toULongLong() };
}

void setIdentityOf(QJsonObject& object, const QString& deviceKey, const QString& inodeKey, const SCRecordingJournal::Identity& identity)
{
    object.insert(deviceKey, number(identity.device));
    object.insert(inodeKey, number(identity.inode));
}

// The hidden copies a repair of `original` writes beside it (so the rename that replaces it stays on
// one disk): one name per process, as an ffmpeg an earlier attempt started may still write to its own.
QString repairedCopyPattern(const QFileInfo& original)
{
    return QStringLiteral(".") + original.completeBaseName() + QStringLiteral(".recovered*.") + original.suffix();
}

QString repairedCopyPath(const QFileInfo& original)
{
    return original.absolutePath() + QStringLiteral("/.") + original.completeBaseName()
        + QStringLiteral(".recovered-%1.").arg(QCoreApplication::applicationPid()) + original.suffix();
}

bool renameFile(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool removeEntryName(const QString& path)
{
    // unlink never follows a symbolic link: a link left under the name goes, not what it points to.
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

}

SCRecordingJournal::SCRecordingJournal(const QString& folderIn, const QString& toolsFolderIn)
    : folder(folderIn)
    , toolsFolder(toolsFolderIn)
{
}

QString SCRecordingJournal::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool SCRecordingJournal::isRecordingName(const QString& fileName, const QString& kind)
{
    static const QRegularExpression video(
        QStringLiteral(R"(^Recording_\d{4}_\d{2}_\d{2}_\d{2}-\d{2}-\d{2}(_\d+)?\.(mp4|avi|flv|gif)$)"));
    static const QRegularExpression audio(QStringLiteral(R"(^Recording_\d{4}_\d{2}_\d{2}_\d{2}-\d{2}-\d{2}(_\d+)?\.(mp3|aac|flac)$)"));
    if (kind == QLatin1String("video"))
        return video.match(fileName).hasMatch();
    if (kind == QLatin1String("audio"))
        return audio.match(fileName).hasMatch();
    return false;
}

QString SCRecordingJournal::recordPath() const
{
    return folder + QLatin1Char('/') + kRecordName;
}

namespace {

QJsonArray readRecord(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.read(kRecordReadLimit)).array();
}

// Rewrites the record at `path` through `change`, atomically; an empty record is removed.
bool updateRecord(const QString& folder, const QString& path, const std::function<void(QJsonArray&)>& change)
{
    QMutexLocker lock(&recordMutex);
    QJsonArray entries = readRecord(path);
    change(entries);
    if (entries.isEmpty())
        return !QFileInfo::exists(path) || QFile::remove(path);
    QDir().mkpath(folder);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(entries).toJson(QJsonDocument::Compact));
        if (file.commit())
            return true;
    }
    SCLogger::instance()->warning(QStringLiteral("[recording] could not write %1: %2").arg(path, file.errorString()));
    return false;
}

void removePath(QJsonArray& entries, const QString& path)
{
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        if (entries.at(i).toObject().value(kPath).toString() == path)
            entries.removeAt(i);
    }
}

// Changes the entry of `path`, when there is one.
void changeEntry(QJsonArray& entries, const QString& path, const std::function<void(QJsonObject&)>& change)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QJsonObject object = entries.at(i).toObject();
        if (object.value(kPath).toString() != path)
            continue;
        change(object);
        entries.replace(i, object);
    }
}

}

bool SCRecordingJournal::begin(const QString& pathIn, const QString& kind) const
{
    const QString path = QFileInfo(pathIn).absoluteFilePath();
    // The recording's own new file: its device and inode say later that it is the one this run wrote
    // (the output opens it again, truncating it, which keeps both).
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    struct stat status {};
    const bool created = fd >= 0 && ::fstat(fd, &status) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!created) {
        SCLogger::instance()->warning(QStringLiteral("[recording] could not create %1; the recording cannot be recovered "
                                                     "should the program end unexpectedly")
                                          .arg(path));
        return false;
    }
    QJsonObject entry { { kPath, path }, { kKind, kind } };
    setIdentityOf(entry, kDevice, kInode, { quint64(status.st_dev), quint64(status.st_ino) });
    const bool noted = updateRecord(folder, recordPath(), [&](QJsonArray& entries) {
        removePath(entries, path);
        entries.append(entry);
    });
    if (!noted)
        SCLogger::instance()->warning(QStringLiteral("[recording] could not note the recording in %1; it cannot be "
                                                     "recovered should the program end unexpectedly")
                                          .arg(recordPath()));
    return noted;
}

void SCRecordingJournal::markFinished(const QString& path) const
{
    updateRecord(folder, recordPath(), [&](QJsonArray& entries) {
        changeEntry(entries, QFileInfo(path).absoluteFilePath(), [](QJsonObject& object) { object.insert(kState, kFinished); });
    });
}

void SCRecordingJournal::end(const QString& path) const
{
    updateRecord(folder, recordPath(), [&](QJsonArray& entries) {
        removePath(entries, path);
        removePath(entries, QFileInfo(path).absoluteFilePath());
    });
}

void SCRecordingJournal::discard(const QString& pathIn) const
{
    const QString path = QFileInfo(pathIn).absoluteFilePath();
    updateRecord(folder, recordPath(), [&](QJsonArray& entries) {
        for (const QJsonValue& value : entries) {
            const QJsonObject object = value.toObject();
            if (object.value(kPath).toString() != path)
                continue;
            struct stat status {};
            const std::optional<Identity> current = regularFile(path, &status);
            if (current && *current == identityOf(object, kDevice, kInode) && status.st_size == 0)
                removeEntryName(path);
        }
        removePath(entries, path);
    });
}

QList<SCRecordingJournal::Entry> SCRecordingJournal::unfinished() const
{
    QJsonArray entries;
    {
        QMutexLocker lock(&recordMutex);
        entries = readRecord(recordPath());
    }
    QList<Entry> unfinished;
    for (const QJsonValue& value : entries) {
        const QJsonObject object = value.toObject();
        Entry entry;
        entry.path = object.value(kPath).toString();
        entry.kind = object.value(kKind).toString();
        entry.identity = identityOf(object, kDevice, kInode);
        entry.repaired = identityOf(object, kRepairedDevice, kRepairedInode);
        entry.finished = object.value(kState).toString() == kFinished;
        if (!entry.path.isEmpty())
            unfinished.append(entry);
    }
    return unfinished;
}

void SCRecordingJournal::setIdentity(const QString& path, const Identity& identity, bool repaired) const
{
    updateRecord(folder, recordPath(), [&](QJsonArray& entries) {
        changeEntry(entries, path, [&](QJsonObject& object) {
            if (repaired)
                setIdentityOf(object, kRepairedDevice, kRepairedInode, identity);
            else
                setIdentityOf(object, kDevice, kInode, identity);
        });
    });
}

bool SCRecordingJournal::isOwnFile(Entry& entry, const QString& saveFolder, qint64* size, bool* repaired) const
{
    SCLogger* log = SCLogger::instance();
    // Normalised: a name with "." or ".." parts is judged by where it really leads.
    const QFileInfo file(QDir::cleanPath(entry.path));
    if (!QDir::isAbsolutePath(entry.path) || !isRecordingName(file.fileName(), entry.kind)) {
        log->warning(QStringLiteral("[recovery] %1 is not a recording of this program; left alone").arg(entry.path));
        return false;
    }
    struct stat status {};
    const std::optional<Identity> current = regularFile(file.filePath(), &status);
    if (!current || status.st_uid != ::geteuid()) {
        log->warning(QStringLiteral("[recovery] %1 is gone or is not a file of this program's own; left alone").arg(entry.path));
        return false;
    }
    *size = qint64(status.st_size);
    *repaired = entry.repaired.isValid() && *current == entry.repaired;
    if (entry.identity.isValid()) {
        if (*repaired || *current == entry.identity)
            return true;
        log->warning(QStringLiteral("[recovery] %1 is no longer the file this program wrote; left alone").arg(entry.path));
        return false;
    }
    // An entry of an earlier version: only a recording's name right in the save folder.
    const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (parent.isEmpty() || parent != QFileInfo(saveFolder).canonicalFilePath()) {
        log->warning(QStringLiteral("[recovery] %1 is outside the recordings folder; left alone").arg(entry.path));
        return false;
    }
    entry.identity = *current;
    setIdentity(entry.path, entry.identity, false);
    return true;
}

SCRecordingJournal::Outcome SCRecordingJournal::recover(const Entry& entryIn, const QString& saveFolder) const
{
    SCLogger* log = SCLogger::instance();
    Entry entry = entryIn;
    qint64 size = 0;
    bool repairedAlready = false;
    if (!isOwnFile(entry, saveFolder, &size, &repairedAlready))
        return Outcome::NotOurs;
    const QString path = QDir::cleanPath(entry.path);
    if (repairedAlready) {
        log->info(QStringLiteral("[recovery] %1 was repaired already").arg(path));
        return Outcome::Recovered;
    }
    if (size == 0) {
        // Nothing was written before the cut; the empty file is the one the recording created.
        removeEntryName(path);
        log->warning(QStringLiteral("[recovery] %1 was cut short before anything was written").arg(path));
        return Outcome::Lost;
    }
    bool ran = false;
    const bool playable = plays(path, &ran);
    if (!ran)
        return Outcome::Undecided;
    if (!playable) {
        log->warning(QStringLiteral("[recovery] %1 was cut short and holds nothing that plays").arg(path));
        return Outcome::Lost;
    }
    if (entry.finished) {
        log->info(QStringLiteral("[recovery] %1 was finished already").arg(path));
        return Outcome::Recovered;
    }
    if (repair(entry))
        return Outcome::Recovered;
    const qint64 free = QStorageInfo(QFileInfo(path).absolutePath()).bytesAvailable();
    if (free >= 0 && free < size + kRepairSpareBytes) {
        log->warning(QStringLiteral("[recovery] the disk of %1 has no room for its repair (%2 bytes free); it is kept as it is "
                                    "and repaired at the next start")
                         .arg(path)
                         .arg(free));
        return Outcome::KeptForRetry;
    }
    return Outcome::KeptAsIs;
}

bool SCRecordingJournal::plays(const QString& path, bool* ran) const
{
    QProcess ffprobe;
    ffprobe.start(SCBundledTools::path(QStringLiteral("ffprobe"), toolsFolder),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-read_intervals"), QStringLiteral("%+#1"),
            QStringLiteral("-show_entries"), QStringLiteral("packet=stream_index"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path });
    const bool finished = ffprobe.waitForStarted() && ffprobe.waitForFinished(kProbeTimeoutMs);
    if (!finished) {
        ffprobe.kill();
        ffprobe.waitForFinished();
        SCLogger::instance()->warning(QStringLiteral("[recovery] ffprobe could not look into %1: %2").arg(path, ffprobe.errorString()));
    }
    if (ran)
        *ran = finished;
    return finished && ffprobe.exitStatus() == QProcess::NormalExit && !ffprobe.readAllStandardOutput().trimmed().isEmpty();
}

bool SCRecordingJournal::repair(const Entry& entry) const
{
    // The entry keeps the name it was noted under; the file is reached by its normalised path.
    const QString path = QDir::cleanPath(entry.path);
    const QFileInfo original(path);
    const QString repaired = repairedCopyPath(original);
    // What an earlier attempt cut short left goes; this attempt writes a new file.
    const QDir beside = original.absoluteDir();
    for (const QString& leftover :
        beside.entryList({ repairedCopyPattern(original) }, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        removeEntryName(beside.filePath(leftover));
    // A packet the cut left half written is dropped rather than copied.
    QStringList arguments { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-n"),
        QStringLiteral("-fflags"), QStringLiteral("+discardcorrupt"), QStringLiteral("-i"), path, QStringLiteral("-map"),
        QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("copy") };
    if (original.suffix().compare(QLatin1String("mp4"), Qt::CaseInsensitive) == 0)
        arguments << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    // The extension of the hidden name does not say the format: name it.
    arguments << QStringLiteral("-f") << original.suffix().toLower().replace(QLatin1String("aac"), QLatin1String("adts")) << repaired;

    SCLogger::instance()->info(QStringLiteral("[recovery] repairing %1").arg(entry.path));
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(SCBundledTools::path(QStringLiteral("ffmpeg"), toolsFolder), arguments);
    const bool finished = ffmpeg.waitForStarted() && ffmpeg.waitForFinished(kRepairTimeoutMs);
    if (!finished) {
        ffmpeg.kill();
        ffmpeg.waitForFinished();
    }
    const QString said = QString::fromUtf8(ffmpeg.readAll()).trimmed();
    const bool written = finished && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
    const std::optional<Identity> copy = regularFile(repaired);
    if (!written || !copy || !plays(repaired)) {
        removeEntryName(repaired);
        SCLogger::instance()->warning(
            QStringLiteral("[recovery] %1 could not be repaired; it stays as it was: %2").arg(entry.path, said));
        return false;
    }
    // Noted before the rename, so that a start cut short right after it still knows the file as its own.
    if (entry.identity.isValid()) {
        setIdentity(entry.path, *copy, true);
        const std::optional<Identity> current = regularFile(path);
        if (!current || !(*current == entry.identity)) {
            removeEntryName(repaired);
            SCLogger::instance()->warning(QStringLiteral("[recovery] %1 changed during its repair; left alone").arg(entry.path));
            return false;
        }
    }
    if (!renameFile(repaired, path)) {
        removeEntryName(repaired);
        SCLogger::instance()->warning(QStringLiteral("[recovery] the repaired %1 could not replace it").arg(entry.path));
        return false;
    }
    SCLogger::instance()->info(QStringLiteral("[recovery] %1 was cut short; repaired%2")
                                   .arg(entry.path, said.isEmpty() ? QString() : QStringLiteral(" (ffmpeg: %1)").arg(said)));
    return true;
}
