#include "engine/sc-recording-journal.h"

#include "foundation/sc-bundled-tools.h"
#include "foundation/sc-logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

namespace {

const QString kRecordName = QStringLiteral("recording-in-progress.json");
// ffmpeg reads and writes the whole file once; generous for hours of video on a slow disk.
constexpr int kRepairTimeoutMs = 30 * 60 * 1000;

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

QString SCRecordingJournal::recordPath() const
{
    return folder + QLatin1Char('/') + kRecordName;
}

bool SCRecordingJournal::begin(const QString& path, const QString& kind) const
{
    const QJsonObject entry { { QStringLiteral("path"), QFileInfo(path).absoluteFilePath() }, { QStringLiteral("kind"), kind } };
    QDir().mkpath(folder);
    QSaveFile file(recordPath());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(QJsonArray { entry }).toJson(QJsonDocument::Compact));
        if (file.commit())
            return true;
    }
    SCLogger::instance()->warning(QStringLiteral("[recording] could not note the recording in %1: %2; it cannot be "
                                                 "recovered should the program end unexpectedly")
                                      .arg(recordPath(), file.errorString()));
    return false;
}

void SCRecordingJournal::end() const
{
    QFile::remove(recordPath());
}

QList<SCRecordingJournal::Entry> SCRecordingJournal::takeUnfinished() const
{
    QFile file(recordPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray entries = QJsonDocument::fromJson(file.read(64 * 1024)).array();
    file.close();
    QList<Entry> unfinished;
    for (const QJsonValue& value : entries) {
        const QJsonObject object = value.toObject();
        const QString path = object.value(QStringLiteral("path")).toString();
        const QString kind = object.value(QStringLiteral("kind")).toString();
        if (QFileInfo(path).isAbsolute() && (kind == QLatin1String("video") || kind == QLatin1String("audio")))
            unfinished.append({ path, kind });
    }
    end();
    return unfinished;
}

bool SCRecordingJournal::repair(const Entry& entry) const
{
    const QFileInfo original(entry.path);
    if (!original.isFile() || original.size() == 0) {
        SCLogger::instance()->warning(QStringLiteral("[recovery] %1 was cut short and left nothing to keep").arg(entry.path));
        return false;
    }
    // Written beside the original, so the rename that replaces it stays on one disk.
    const QString repaired = original.absolutePath() + QStringLiteral("/.") + original.completeBaseName()
        + QStringLiteral(".recovered.") + original.suffix();
    // A packet the cut left half written is dropped rather than copied.
    QStringList arguments { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
        QStringLiteral("-fflags"), QStringLiteral("+discardcorrupt"), QStringLiteral("-i"), entry.path, QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("copy") };
    if (original.suffix().compare(QLatin1String("mp4"), Qt::CaseInsensitive) == 0)
        arguments << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    // The extension of the hidden name does not say the format: name it.
    arguments << QStringLiteral("-f") << original.suffix().toLower().replace(QLatin1String("aac"), QLatin1String("adts")) << repaired;

    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(SCBundledTools::path(QStringLiteral("ffmpeg"), toolsFolder), arguments);
    const bool finished = ffmpeg.waitForStarted() && ffmpeg.waitForFinished(kRepairTimeoutMs);
    if (!finished)
        ffmpeg.kill();
    const QString said = QString::fromUtf8(ffmpeg.readAll()).trimmed();
    if (!finished || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0 || QFileInfo(repaired).size() == 0) {
        QFile::remove(repaired);
        SCLogger::instance()->warning(
            QStringLiteral("[recovery] %1 could not be repaired; it stays as it was: %2").arg(entry.path, said));
        return false;
    }
    if (std::rename(QFile::encodeName(repaired).constData(), QFile::encodeName(entry.path).constData()) != 0) {
        QFile::remove(repaired);
        SCLogger::instance()->warning(QStringLiteral("[recovery] the repaired %1 could not replace it").arg(entry.path));
        return false;
    }
    SCLogger::instance()->info(QStringLiteral("[recovery] %1 was cut short; repaired%2")
                                   .arg(entry.path, said.isEmpty() ? QString() : QStringLiteral(" (ffmpeg: %1)").arg(said)));
    return true;
}
