#include "sc-test-env.h"

#include "foundation/sc-settings-format.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QtDebug>

#include <unistd.h>

namespace SCTestEnv {

QString sandbox()
{
    const QString fromHarness = qEnvironmentVariable("ZENTRAVO_TEST_SANDBOX");
    return fromHarness.isEmpty() ? QDir::tempPath() : fromHarness;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString readText(const QString& path)
{
    return QString::fromUtf8(readFile(path));
}

QStringList& consoleMessages()
{
    static QStringList messages;
    return messages;
}

void collectConsoleMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    consoleMessages() << message;
}

QString logFolder()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quilbern/Zentravo/logs");
}

QStringList filesIn(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({ pattern }, QDir::Files, QDir::Name);
}

QString logText()
{
    QString text;
    for (const QString& name : filesIn(logFolder(), QStringLiteral("screen-recorder_*.log")))
        text += readText(logFolder() + u'/' + name);
    return text;
}

void useProgramSettings()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quilbern"));
    QCoreApplication::setApplicationName(QStringLiteral("Zentravo"));
    SCSettingsFormat::install();
}

int run(const QString& program, const QStringList& arguments, QString* output, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return -1;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QPoint xWindowPosition(qulonglong window)
{
    QString output;
    run(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), QString::number(window) }, &output);
    static const QRegularExpression position(QStringLiteral(R"(Position: (-?\d+),(-?\d+))"));
    const auto match = position.match(output);
    return match.hasMatch() ? QPoint(match.captured(1).toInt(), match.captured(2).toInt()) : QPoint();
}

bool useOffscreenScreens(const QByteArray& layout)
{
    const QString layoutFile = sandbox() + QStringLiteral("/screens.json");
    QFile file(layoutFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(layout) != layout.size())
        return false;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + layoutFile.toLocal8Bit());
    return true;
}

QString runText(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QString output;
    run(program, arguments, &output, timeoutMs);
    return output.trimmed();
}

QRect xWindowGeometry(const QString& window)
{
    // xdotool reports a window that went while it looked by an X error message in its list of ids;
    // handed to xwininfo, such a line stalls it for seconds.
    static const QRegularExpression windowId(QStringLiteral("^(\\d+|0x[0-9a-fA-F]+)$"));
    if (!windowId.match(window).hasMatch())
        return {};
    const QString info = runText(QStringLiteral("xwininfo"), { QStringLiteral("-id"), window });
    if (!info.contains(QStringLiteral("Map State: IsViewable")))
        return {};
    const auto number = [&info](const char* field) {
        return QRegularExpression(QString::fromLatin1(field) + QStringLiteral(":\\s+(-?\\d+)")).match(info).captured(1).toInt();
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
}

ProgramProcess::ProgramProcess(const QString& program, const QMap<QString, QString>& environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(program, {});
}

ProgramProcess::~ProgramProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool xdotool(const QStringList& arguments)
{
    QString output;
    const int code = run(QStringLiteral("xdotool"), arguments, &output);
    if (code != 0)
        qWarning().noquote() << "xdotool" << arguments << "failed:" << output;
    return code == 0;
}

QStringList runtimeFallbackFolders(const QString& temp)
{
    const QString base = temp + QStringLiteral("/zentravo-%1").arg(::getuid());
    QStringList folders { temp + QStringLiteral("/runtime-root"), base };
    for (int n = 1; n < 8; ++n)
        folders << base + QStringLiteral("-%1").arg(n);
    return folders;
}

}
