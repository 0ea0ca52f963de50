#include "platform/pulse-speaker-setup.h"

#include "foundation/sc-logger.h"
#include "platform/macos-helpers-multi-output.h"
#include "platform/pulse-sink-table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace PulseSpeakerSetup {

namespace {

const QString kSystemScript = QStringLiteral("/etc/pulse/default.pa");

QString configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString pipeWireDropInPath()
{
    return configHome() + QStringLiteral("/pipewire/pipewire-pulse.conf.d/zentravo-speaker.conf");
}

QString pulseAudioScriptPath()
{
    return configHome() + QStringLiteral("/pulse/zentravo-speaker.pa");
}

bool isPipeWire(const QString& serverName)
{
    return serverName.contains(QStringLiteral("PipeWire"), Qt::CaseInsensitive);
}

// The module line both servers understand, in PulseAudio's own argument syntax.
QString moduleArguments()
{
    return QStringLiteral("sink_name=%1 sink_properties='device.description=\"%2\"'")
        .arg(QString::fromUtf8(kSinkName), QString::fromUtf8(kSinkDescription));
}

bool fail(QString* failure, const QString& reason)
{
    SCLogger::instance()->error(QStringLiteral("[audio] Installing \"Zentravo Speaker\" failed: %1").arg(reason));
    if (failure)
        *failure = reason;
    return false;
}

bool writeAtomically(const QString& path, const QByteArray& content, QString* failure)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(failure, QStringLiteral("cannot create the folder of %1").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return fail(failure, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return true;
}

// Writes `path` only when its content differs, so a second install changes nothing.
bool writeIfChanged(const QString& path, const QByteArray& content, QString* failure)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return true;
    return writeAtomically(path, content, failure);
}

bool addToPipeWire(QString* failure)
{
    const QByteArray dropIn = QStringLiteral(
        "# Zentravo: loads the \"Zentravo Speaker\" output whose sound Zentravo records.\n"
        "# Delete this file to stop loading it.\n"
        "pulse.cmd = [\n"
        "    { cmd = \"load-module\" args = \"module-null-sink %1\" flags = [ \"nofail\" ] }\n"
        "]\n")
                                  .arg(moduleArguments().replace(QLatin1Char('"'), QStringLiteral("\\\"")))
                                  .toUtf8();
    return writeIfChanged(pipeWireDropInPath(), dropIn, failure);
}

bool addToPulseAudio(QString* failure)
{
    const QString script = pulseAudioScriptPath();
    if (script.contains(QLatin1Char('\n')))
        return fail(failure, QStringLiteral("the configuration folder's name holds a line break"));
    const QByteArray speakerScript = QStringLiteral(
        "# Zentravo: loads the \"Zentravo Speaker\" output whose sound Zentravo records.\n"
        "# Delete this file and its .include line in default.pa to stop loading it.\n"
        ".nofail\n"
        "load-module module-null-sink %1\n"
        ".fail\n")
                                         .arg(moduleArguments())
                                         .toUtf8();
    if (!writeIfChanged(script, speakerScript, failure))
        return false;

    // The user's default.pa replaces the system script, so a new one starts by including it.
    const QString defaultPa = QFileInfo(script).absoluteDir().filePath(QStringLiteral("default.pa"));
    const QByteArray includeLine = QStringLiteral(".include %1\n").arg(script).toUtf8();
    QByteArray content;
    QFile existing(defaultPa);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            return fail(failure, QStringLiteral("cannot read %1: %2").arg(defaultPa, existing.errorString()));
        content = existing.readAll();
        if (content.split('\n').contains(includeLine.chopped(1)))
            return true;
        if (!content.isEmpty() && !content.endsWith('\n'))
            content += '\n';
    } else {
        content = QStringLiteral(".include %1\n").arg(kSystemScript).toUtf8();
    }
    return writeAtomically(defaultPa, content + includeLine, failure);
}

bool hasSpeaker(PulseSinkTable& table)
{
    const QString description = QString::fromUtf8(kSinkDescription);
    for (const PulseSink& sink : table.sinks()) {
        if (sink.name == QLatin1String(kSinkName) || sink.description.contains(description, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

}

bool serverAvailable()
{
    return !pulseSinkTable()->serverName().isEmpty();
}

bool speakerInstalled()
{
    return hasSpeaker(*pulseSinkTable());
}

QString startupFilePath(const QString& serverName)
{
    return isPipeWire(serverName) ? pipeWireDropInPath() : pulseAudioScriptPath();
}

bool addToServerStartup(const QString& serverName, QString* failure)
{
    return isPipeWire(serverName) ? addToPipeWire(failure) : addToPulseAudio(failure);
}

bool install(QString* failure)
{
    const std::shared_ptr<PulseSinkTable> table = pulseSinkTable();
    const QString server = table->serverName();
    if (server.isEmpty())
        return fail(failure, QStringLiteral("the sound server does not answer"));
    if (!hasSpeaker(*table)) {
        const int status = table->createNullSink(QString::fromUtf8(kSinkName), QString::fromUtf8(kSinkDescription));
        if (status != 0)
            return fail(failure, QStringLiteral("the sound server refused the output (error %1)").arg(status));
    }
    if (!addToServerStartup(server, failure))
        return false;
    if (!removeMultiOutputDevice())
        return fail(failure, QStringLiteral("the old multi-output device could not be removed"));
    if (createMultiOutputDevice().isEmpty())
        return fail(failure, QStringLiteral("the multi-output device could not be created"));
    if (!setMultiOutputDeviceAsDefault())
        return fail(failure, QStringLiteral("the multi-output device could not be made the default output"));
    SCLogger::instance()->info(QStringLiteral("[audio] \"Zentravo Speaker\" installed for %1").arg(server));
    return true;
}

}
