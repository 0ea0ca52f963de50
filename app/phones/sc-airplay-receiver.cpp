#include "phones/sc-airplay-receiver.h"

#include "foundation/sc-bundled-tools.h"
#include "foundation/sc-logger.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>

namespace {

constexpr int kHelpWaitMs = 3000; // a receiver prints its help at once; a hung one must not block long

struct HelpKey {
    QString path;
    QDateTime modified;
    bool operator==(const HelpKey& other) const = default;
};

size_t qHash(const HelpKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.path, key.modified);
}

// Runs "<receiver> -h" and says whether the record option is listed; nullopt when no answer came.
std::optional<bool> askForRecordOption(const QString& receiverPath)
{
    QProcess help;
    help.setProcessChannelMode(QProcess::MergedChannels);
    help.start(receiverPath, { QStringLiteral("-h") }, QIODevice::ReadOnly);
    if (!help.waitForFinished(kHelpWaitMs)) {
        help.kill();
        help.waitForFinished(kHelpWaitMs);
        return std::nullopt;
    }
    static const QRegularExpression option(
        QStringLiteral("(^|\\s)%1(\\s|$)").arg(QRegularExpression::escape(SCAirPlayReceiver::kRecordOption)),
        QRegularExpression::MultilineOption);
    return option.match(QString::fromUtf8(help.readAll())).hasMatch();
}

}

namespace SCAirPlayReceiver {

QString locate(const QString& toolsFolder)
{
    const QString program = QString::fromLatin1(kProgramName);
    const QDir folder(SCBundledTools::folder(toolsFolder));
    for (const QString& candidate :
        { folder.filePath(QStringLiteral("../Resources/platform-tools/ios/") + program), folder.filePath(program) }) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return QDir::cleanPath(info.absoluteFilePath());
    }
    return QStandardPaths::findExecutable(program);
}

bool canRecord(const QString& receiverPath)
{
    static QHash<HelpKey, bool> answers;
    const HelpKey key { receiverPath, QFileInfo(receiverPath).lastModified() };
    if (const auto found = answers.constFind(key); found != answers.cend())
        return *found;
    const std::optional<bool> answer = askForRecordOption(receiverPath);
    if (!answer) {
        SCLogger::instance()->warning(
            QStringLiteral("[airplay] Receiver %1 did not answer -h in time").arg(receiverPath));
        return false; // not cached: a busy machine may answer next time
    }
    answers.insert(key, *answer);
    return *answer;
}

}
