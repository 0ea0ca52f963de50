// The file list store: loading, saving, adding and filtering the entries of file_data.json.

#include "files/sc-file-manager.h"

#include "files/sc-atomic-file.h"
#include "files/sc-file-item-delegate.h"
#include "foundation/sc-logger.h"
#include "foundation/sc-startup-notices.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTimer>

namespace {

const QString kListFileName = QStringLiteral("file_data.json");

QByteArray serialise(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

}

SCFileManager::SCFileManager(QObject* parent, const QString& toolsFolder)
    : QObject(parent)
    , itemModel(new QStandardItemModel(this))
    , itemDelegate(new FileItemDelegate(this))
    , m_toolsFolder(toolsFolder)
{
    loadFromFile();
}

SCFileManager::~SCFileManager()
{
    saveToFile();
}

QString SCFileManager::dataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return folder;
}

QString SCFileManager::getDataFilePath() const
{
    return QDir(dataFolder()).filePath(kListFileName);
}

bool SCFileManager::loadFromFile()
{
    const QString path = getDataFilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Could not open file for reading:" << path;
        if (QFileInfo::exists(path))
            setBrokenListAside(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        setBrokenListAside(path,
            parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                         : QStringLiteral("not a JSON array"));
        return false;
    }

    // Every entry stays, also one whose file is missing now: it may be on a drive that is not
    // mounted this time. Only the user removes entries.
    fileList.clear();
    for (const QJsonValue& element : document.array()) {
        const QJsonObject object = element.toObject();
        const QString filepath = object.value(QStringLiteral("filepath")).toString();
        if (!filepath.isEmpty())
            fileList.append(FileData(filepath, object.value(QStringLiteral("properties")).toObject().toVariantMap()));
    }
    return true;
}

void SCFileManager::setBrokenListAside(const QString& path, const QString& reason)
{
    const QString keptPath = path + QStringLiteral(".broken-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QFile::rename(path, keptPath)) {
        SCLogger::instance()->warning(
            QStringLiteral("[files] The file list %1 could not be read (%2); kept as %3").arg(path, reason, keptPath));
        SCStartupNotices::add(tr("File List"),
            tr("The list of your recordings and screenshots could not be read. It was kept as %1, and a new list was started.")
                .arg(keptPath));
        return;
    }
    m_saveBlocked = true;
    SCLogger::instance()->warning(
        QStringLiteral("[files] The file list %1 could not be read (%2) nor renamed to %3; it is not saved over")
            .arg(path, reason, keptPath));
    SCStartupNotices::add(tr("File List"),
        tr("The list of your recordings and screenshots could not be read, and could not be set aside: %1. Changes to the list are not saved until the application starts again.")
            .arg(path));
}

bool SCFileManager::saveToFile(QString* error)
{
    if (m_saveBlocked)
        return false;
    QJsonArray array;
    for (const FileData& entry : std::as_const(fileList))
        array.append(entry.toJson());
    return SCAtomicFile::write(getDataFilePath(), serialise(array), error);
}

void SCFileManager::saveChanges()
{
    QString error;
    if (saveToFile(&error) || m_saveBlocked || m_saveFailureReported)
        return;
    m_saveFailureReported = true;
    const QString text = tr("The list of your recordings and screenshots could not be saved to %1: %2. The list keeps its new entries until Zentravo quits, but they will be missing after that.")
                             .arg(getDataFilePath(), error);
    // After the caller's work: an addition comes in the middle of a recording's stop.
    QTimer::singleShot(0, this, [this, text] { tellUser(tr("File List"), text); });
}

void SCFileManager::addFile(const QString& path, const QString& type)
{
    const QMap<QString, QVariant> properties {
        { QStringLiteral("type"), type },
        { QStringLiteral("dateAdded"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) },
    };
    fileList.prepend(FileData(path, properties));
    saveChanges();
}

QList<FileData> SCFileManager::getAllFiles() const
{
    return fileList;
}

QList<FileData> SCFileManager::getFilesByType(const QString& type) const
{
    QList<FileData> matching;
    for (const FileData& entry : fileList) {
        if (entry.properties.value(QStringLiteral("type")).toString() == type)
            matching.append(entry);
    }
    return matching;
}

bool SCFileManager::removeFirstEntry(const QString& path)
{
    for (qsizetype i = 0; i < fileList.size(); ++i) {
        if (fileList.at(i).filepath == path) {
            fileList.removeAt(i);
            return true;
        }
    }
    return false;
}
