#include "sc-program-desktop.h"

#include "sc-test-env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSettings>

namespace SCProgramDesktop {

QStringList searchWindows(const QStringList& arguments)
{
    QString output;
    if (SCTestEnv::run(QStringLiteral("xdotool"), QStringList { QStringLiteral("search") } + arguments, &output) != 0)
        return {};
    QStringList ids = output.split(u'\n', Qt::SkipEmptyParts);
    ids.removeIf([](const QString& id) { bool number = false; id.toULongLong(&number); return !number; });
    return ids;
}

QList<Window> programWindows(bool onlyVisible)
{
    QStringList arguments { QStringLiteral("--class"), QStringLiteral("^Zentravo$") };
    if (onlyVisible)
        arguments.prepend(QStringLiteral("--onlyvisible"));
    QList<Window> windows;
    for (const QString& id : searchWindows(arguments)) {
        const QRect geometry = SCTestEnv::xWindowGeometry(id);
        if (geometry.isValid())
            windows.append({ id, geometry });
    }
    return windows;
}

QRect windowNamed(const QString& title, bool onlyVisible)
{
    QStringList arguments { QStringLiteral("--name"), u'^' + title + u'$' };
    if (onlyVisible)
        arguments.prepend(QStringLiteral("--onlyvisible"));
    for (const QString& id : searchWindows(arguments)) {
        const QRect geometry = SCTestEnv::xWindowGeometry(id);
        if (geometry.isValid())
            return geometry;
    }
    return {};
}

bool moveTo(const QPoint& at)
{
    return SCTestEnv::xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()) });
}

bool click(const QPoint& at, int button)
{
    return SCTestEnv::xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QString::number(button) });
}

bool key(const QString& keys)
{
    return SCTestEnv::xdotool({ QStringLiteral("key"), keys });
}

bool drag(const QPoint& from, const QPoint& to)
{
    const QPoint middle = (from + to) / 2;
    return SCTestEnv::xdotool({ QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
               QStringLiteral("mousedown"), QStringLiteral("1") })
        && moveTo(middle)
        && SCTestEnv::xdotool({ QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()),
            QStringLiteral("mouseup"), QStringLiteral("1") });
}

bool holdsText(const QImage& image, const QRect& area, int lightness)
{
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (image.pixelColor(x, y).lightness() > lightness)
                return true;
        }
    }
    return false;
}

QString dataFolder()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quilbern/Zentravo");
}

QString fileListPath()
{
    return dataFolder() + QStringLiteral("/file_data.json");
}

QStringList listedFiles(const QString& type)
{
    QStringList paths;
    for (const QJsonValue& entry : QJsonDocument::fromJson(SCTestEnv::readFile(fileListPath())).array()) {
        const QJsonObject file = entry.toObject();
        if (type.isEmpty() || file.value(QStringLiteral("properties")).toObject().value(QStringLiteral("type")).toString() == type)
            paths << file.value(QStringLiteral("filepath")).toString();
    }
    return paths;
}

QString recordingsFolder()
{
    return QDir::homePath() + QStringLiteral("/Videos/Zentravo");
}

QString picturesFolder()
{
    return QDir::homePath() + QStringLiteral("/Pictures/Zentravo");
}

int logCount(const QString& line)
{
    return int(SCTestEnv::logText().count(line));
}

void clearAccount()
{
    QSettings().clear();
    QSettings().sync();
    QFile::remove(fileListPath());
    QDir(QDir::homePath() + QStringLiteral("/Videos")).removeRecursively();
    QDir(QDir::homePath() + QStringLiteral("/Pictures")).removeRecursively();
    QDir(SCTestEnv::logFolder()).removeRecursively();
}

bool clearAccountRecordingAtOnceInto(const QString& folder)
{
    clearAccount();
    QSettings settings;
    settings.setValue(QStringLiteral("recording/countdownSeconds"), 0);
    settings.setValue(QStringLiteral("recording/saveLocation"), folder);
    settings.sync();
    QDir(folder).removeRecursively();
    return QDir().mkpath(folder);
}

}
