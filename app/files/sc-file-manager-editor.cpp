// The hand-off of a list entry to the external editor: its parameters file and its start.

#include "engine/sc-mouse-tracker.h"
#include "files/sc-atomic-file.h"
#include "files/sc-file-manager.h"
#include "foundation/sc-bundled-tools.h"
#include "foundation/sc-logger.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

namespace {

const QString kParamsFileName = QStringLiteral("video_editor_params.ini");
const QString kEditorName = QStringLiteral("Vedrolan");
const QString kEditorProgramKey = QStringLiteral("editor/program");

// The line format quotes values without escaping: these would end a value or a line early.
bool fitsParamsLine(const QString& value)
{
    return !value.contains(u'"') && !value.contains(u'\\') && !value.contains(u'\n') && !value.contains(u'\r');
}

}

QString SCFileManager::writeParamsIniFile(const QString& path, QString* error) const
{
    const QString folder = dataFolder();
    const QString baseName = QFileInfo(path).completeBaseName();
    const struct {
        const char* key;
        QString value;
        bool always;
    } lines[] = {
        { "video filepath", path, true },
        { "camera filepath", cameraFilePath(path), false },
        { "mouse tracking filepath",
            SCMouseTracker::trackFilePath(folder, baseName), false },
    };

    QByteArray content;
    for (const auto& line : lines) {
        if (!line.always && !QFileInfo::exists(line.value))
            continue;
        if (!fitsParamsLine(line.value)) {
            if (error)
                *error = tr("This file cannot be handed to the editor because its path holds a double quote, a backslash or a line break: %1").arg(line.value);
            return {};
        }
        content += line.key + QByteArrayLiteral(" = \"") + line.value.toUtf8() + QByteArrayLiteral("\"\n");
    }

    const QString paramsPath = QDir(folder).filePath(kParamsFileName);
    QString reason;
    if (!SCAtomicFile::write(paramsPath, content, &reason)) {
        if (error)
            *error = tr("The editor's parameters file %1 could not be written: %2").arg(paramsPath, reason);
        return {};
    }
    return paramsPath;
}

QString SCFileManager::editorProgram() const
{
    const QString configured = QSettings().value(kEditorProgramKey).toString();
    if (QDir::isAbsolutePath(configured))
        return configured;
    if (!configured.isEmpty())
        SCLogger::instance()->warning(
            QStringLiteral("[files] %1 is not an absolute path; using the bundled editor").arg(kEditorProgramKey));
    return SCBundledTools::path(kEditorName, m_toolsFolder);
}

bool SCFileManager::openInEditor(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString program = editorProgram();
    const QFileInfo programInfo(program);
    if (!programInfo.isFile() || !programInfo.isExecutable()) {
        tellUser(tr("Edit"), tr("The editor was not found: %1").arg(program));
        return false;
    }
    QString error;
    const QString paramsPath = writeParamsIniFile(path, &error);
    if (paramsPath.isEmpty()) {
        tellUser(tr("Edit"), error);
        return false;
    }
    if (!QProcess::startDetached(program, { QDir::toNativeSeparators(paramsPath) })) {
        tellUser(tr("Edit"), tr("The editor could not be started: %1").arg(program));
        return false;
    }
    return true;
}
