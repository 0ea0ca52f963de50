#include "sc-fake-phone.h"

#include "sc-test-env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kFakesDir = QStringLiteral(ZENTRAVO_SOURCE_DIR "/tests/android-common/fakes");

}

SCFakePhone::SCFakePhone()
    : root(QDir(SCTestEnv::sandbox()).filePath(QStringLiteral("fake-phone-XXXXXX")))
{
    QDir(root.path()).mkpath(QStringLiteral("tools"));
    QDir(root.path()).mkpath(QStringLiteral("state"));
    for (const QString& name : { QStringLiteral("adb"), QStringLiteral("scrcpy"), QStringLiteral("scrcpy-server") })
        QFile::copy(QDir(kFakesDir).filePath(name), QDir(toolsFolder()).filePath(name));
    QFile::link(ffmpegPath(), QDir(toolsFolder()).filePath(QStringLiteral("ffmpeg")));
    QFile::link(QFileInfo(ffmpegPath()).dir().filePath(QStringLiteral("ffprobe")),
        QDir(toolsFolder()).filePath(QStringLiteral("ffprobe")));
    qputenv("ZENTRAVO_FAKE_PHONE", QFile::encodeName(statePath(QString())));
}

QString SCFakePhone::toolsFolder() const
{
    return QDir(root.path()).filePath(QStringLiteral("tools"));
}

QString SCFakePhone::statePath(const QString& name) const
{
    return QDir(QDir(root.path()).filePath(QStringLiteral("state"))).filePath(name);
}

void SCFakePhone::set(const QString& name, const QByteArray& content)
{
    QFile file(statePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

void SCFakePhone::remove(const QString& name)
{
    QFile::remove(statePath(name));
}

bool SCFakePhone::has(const QString& name) const
{
    return QFile::exists(statePath(name));
}

QByteArray SCFakePhone::read(const QString& name) const
{
    return SCTestEnv::readFile(statePath(name));
}

QList<QStringList> SCFakePhone::adbCalls() const
{
    QList<QStringList> calls;
    const QList<QByteArray> lines = read(QStringLiteral("calls.log")).split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        fields.removeFirst();
        calls << fields;
    }
    return calls;
}

QList<QStringList> SCFakePhone::adbCallsWith(const QString& word) const
{
    QList<QStringList> matching;
    for (const QStringList& call : adbCalls()) {
        if (call.contains(word))
            matching << call;
    }
    return matching;
}

void SCFakePhone::removeTool(const QString& name)
{
    QFile::remove(QDir(toolsFolder()).filePath(name));
}

void SCFakePhone::replaceTool(const QString& name, const QString& fake)
{
    removeTool(name);
    QFile::copy(QDir(kFakesDir).filePath(fake), QDir(toolsFolder()).filePath(name));
}

QString SCFakePhone::ffmpegPath()
{
    return QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR "/ffmpeg");
}

QByteArray SCFakePhone::makeClip(const QString& size, int frames, const QString& pattern)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("clip.h264"));
    const int code = SCTestEnv::run(ffmpegPath(),
        { QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("%1=size=%2:rate=30").arg(pattern, size), QStringLiteral("-frames:v"), QString::number(frames),
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
            QStringLiteral("-tune"), QStringLiteral("zerolatency"), QStringLiteral("-g"), QStringLiteral("15"),
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-f"), QStringLiteral("h264"), path });
    return code == 0 ? SCTestEnv::readFile(path) : QByteArray();
}
