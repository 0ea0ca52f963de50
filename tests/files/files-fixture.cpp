#include "files-fixture.h"

#include "foundation/sc-settings-format.h"
#include "sc-test-env.h"
#include "widgets/sc-message-window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QStandardPaths>

namespace FilesFixture {

void setUpApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quilbern"));
    QCoreApplication::setApplicationName(QStringLiteral("Zentravo"));
    SCSettingsFormat::install();
}

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString listPath()
{
    return dataFolder() + QStringLiteral("/file_data.json");
}

void resetDataFolder()
{
    QDir(dataFolder()).removeRecursively();
    QDir().mkpath(dataFolder());
}

QJsonArray readList()
{
    return QJsonDocument::fromJson(SCTestEnv::readFile(listPath())).array();
}

QStringList listedPaths()
{
    QStringList paths;
    for (const QJsonValue& element : readList())
        paths << element.toObject().value(QStringLiteral("filepath")).toString();
    return paths;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QString makeFile(const QString& relativePath, const QByteArray& bytes)
{
    const QString path = SCTestEnv::sandbox() + QStringLiteral("/produced/") + relativePath;
    writeFile(path, bytes);
    return path;
}

void writeScript(const QString& path, const QByteArray& script)
{
    writeFile(path, script);
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

QStringList& messages()
{
    static QStringList shown;
    return shown;
}

void recordMessages()
{
    SCMessageWindow::setResponder([](SCMessageWindow& window) {
        const auto* label = window.findChild<QLabel*>(QStringLiteral("messageLabel"));
        messages() << (label ? label->text() : QString());
        return SCMessageWindow::Ok;
    });
}

}
