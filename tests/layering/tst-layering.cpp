// Keeps the layers of app/ apart: every quoted include names the layer it reaches into, and a layer
// includes only itself and the layers below it. Platform headers (X11, xcb, libpulse) belong to
// platform/ alone, libobs to platform/ and engine/, Qt's widget modules stay out of foundation/ and
// engine/.

#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString kAppDir = QStringLiteral(ZENTRAVO_SOURCE_DIR "/app");

// Which layers each layer may include (itself always). "program" is app/main.cpp.
const QHash<QString, QStringList>& allowedLayers()
{
    static const QHash<QString, QStringList> table {
        { "foundation", {} },
        { "platform", { "foundation" } },
        { "engine", { "platform", "foundation" } },
        { "widgets", { "platform", "foundation" } },
        { "files", { "widgets", "engine", "platform", "foundation" } },
        { "windows", { "widgets", "engine", "platform", "foundation" } },
        { "overlays", { "windows", "widgets", "engine", "platform", "foundation" } },
        { "phones", { "widgets", "engine", "platform", "foundation" } },
        { "mainwindow",
            { "phones", "overlays", "windows", "files", "widgets", "engine", "platform", "foundation" } },
        { "program", { "mainwindow", "widgets", "platform", "foundation" } },
    };
    return table;
}

// System header folders only the platform layer may include.
const QStringList kPlatformOnlyPrefixes { "X11/", "xcb/", "pulse/", "GL/", "EGL/" };

// libobs's headers: the platform layer sets libobs up, the engine drives it, nobody else sees it.
bool isLibobsHeader(const QString& header)
{
    static const QRegularExpression obs(QStringLiteral(
        R"(^(obs[\w.-]*\.h(pp)?|(util|graphics|media-io|callback)/.*)$)"));
    return obs.match(header).hasMatch();
}

// Qt's public headers by module ("QWidget" -> "QtWidgets"), read from the installed Qt.
const QHash<QString, QString>& qtHeaderModules()
{
    static const QHash<QString, QString> modules = [] {
        QHash<QString, QString> map;
        QDirIterator it(QLibraryInfo::path(QLibraryInfo::HeadersPath), QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString moduleDir = it.next();
            const QString module = QFileInfo(moduleDir).fileName();
            for (const QString& header : QDir(moduleDir).entryList(QDir::Files))
                map.insert(header, module);
            map.insert(module, module);
        }
        return map;
    }();
    return modules;
}

bool isWidgetModule(const QString& module)
{
    return module.contains(QStringLiteral("Widgets")) || module == QStringLiteral("QtSvgWidgets");
}

// Why `layer` may not have this include line, or an empty string when it may.
QString violation(const QString& layer, const QString& line)
{
    static const QRegularExpression quoted(QStringLiteral(R"(^\s*#\s*include\s+"([^"]+)\")"));
    static const QRegularExpression angled(QStringLiteral(R"(^\s*#\s*include\s+<([^>]+)>)"));
    static const QRegularExpression generated(QStringLiteral(R"(^(ui_[\w-]+\.h|[\w-]+\.moc|moc_[\w-]+\.cpp)$)"));

    if (const auto m = quoted.match(line); m.hasMatch()) {
        const QString header = m.captured(1);
        if (generated.match(header).hasMatch())
            return {};
        const QString target = header.section(u'/', 0, 0);
        if (!header.contains(u'/') || !allowedLayers().contains(target) || target == QStringLiteral("program"))
            return QStringLiteral("\"%1\" does not name its layer").arg(header);
        if (target != layer && !allowedLayers().value(layer).contains(target))
            return QStringLiteral("%1 may not include the %2 layer").arg(layer, target);
        return {};
    }
    const auto m = angled.match(line);
    if (!m.hasMatch())
        return {};
    const QString header = m.captured(1);
    for (const QString& prefix : kPlatformOnlyPrefixes) {
        if (header.startsWith(prefix) && layer != QStringLiteral("platform"))
            return QStringLiteral("<%1> belongs to the platform layer").arg(header);
    }
    if (isLibobsHeader(header) && layer != QStringLiteral("platform") && layer != QStringLiteral("engine"))
        return QStringLiteral("<%1> (libobs) belongs to the platform and engine layers").arg(header);
    const QString module = header.contains(u'/') ? header.section(u'/', 0, 0) : qtHeaderModules().value(header);
    if (layer == QStringLiteral("foundation") && module.startsWith(QStringLiteral("Qt"))
        && !QStringList { "QtCore", "QtGui", "QtNetwork" }.contains(module))
        return QStringLiteral("<%1> (%2): foundation uses Qt Core, Gui and Network only").arg(header, module);
    if (layer == QStringLiteral("engine") && isWidgetModule(module))
        return QStringLiteral("<%1> (%2): the engine knows no widget").arg(header, module);
    return {};
}

QString layerOf(const QString& path)
{
    const QString relative = QDir(kAppDir).relativeFilePath(path);
    return relative.contains(u'/') ? relative.section(u'/', 0, 0) : QStringLiteral("program");
}

}

class TestLayering : public QObject {
    Q_OBJECT

private slots:
    void rules_data()
    {
        QTest::addColumn<QString>("layer");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("allowed");

        QTest::newRow("engine uses the platform") << "engine" << "#include \"platform/x11-screens.h\"" << true;
        QTest::newRow("engine uses a widget") << "engine" << "#include \"widgets/volume-control.h\"" << false;
        QTest::newRow("engine uses QWidget") << "engine" << "#include <QWidget>" << false;
        QTest::newRow("engine uses QtWidgets/") << "engine" << "#include <QtWidgets/QLabel>" << false;
        QTest::newRow("engine uses libobs") << "engine" << "#include <obs.hpp>" << true;
        QTest::newRow("engine uses xcb") << "engine" << "#include <xcb/xcb.h>" << false;
        QTest::newRow("widgets use X11") << "widgets" << "#include <X11/Xlib.h>" << false;
        QTest::newRow("windows use pulse") << "windows" << "#include <pulse/context.h>" << false;
        QTest::newRow("platform uses xcb") << "platform" << "#include <xcb/randr.h>" << true;
        QTest::newRow("widgets use libobs") << "widgets" << "#include <util/platform.h>" << false;
        QTest::newRow("foundation uses the engine") << "foundation" << "#include \"engine/sc-obs-wrapper.h\"" << false;
        QTest::newRow("foundation uses QWidget") << "foundation" << "#include <QWidget>" << false;
        QTest::newRow("foundation uses QNetworkReply") << "foundation" << "#include <QNetworkReply>" << true;
        QTest::newRow("platform reaches up") << "platform" << "#include \"widgets/app-menu.h\"" << false;
        QTest::newRow("overlays use a window") << "overlays" << "#include \"windows/sc-schedule-window.h\"" << true;
        QTest::newRow("windows use an overlay") << "windows" << "#include \"overlays/sc-countdown.h\"" << false;
        QTest::newRow("main window uses phones") << "mainwindow" << "#include \"phones/sc-android-recorder.h\"" << true;
        QTest::newRow("flat include") << "widgets" << "#include \"sc-logger.h\"" << false;
        QTest::newRow("unknown folder") << "widgets" << "#include \"misc/sc-logger.h\"" << false;
        QTest::newRow("generated form") << "mainwindow" << "#include \"ui_sc-main-window.h\"" << true;
        QTest::newRow("moc file") << "engine" << "#include \"sc-obs-wrapper.moc\"" << true;
        QTest::newRow("program") << "program" << "#include \"mainwindow/sc-main-window.h\"" << true;
    }

    void rules()
    {
        QFETCH(QString, layer);
        QFETCH(QString, line);
        QFETCH(bool, allowed);
        QCOMPARE(violation(layer, line).isEmpty(), allowed);
    }

    void sourceTree_followsLayerTable()
    {
        QVERIFY(!qtHeaderModules().isEmpty());
        QStringList problems;
        int files = 0;
        QDirIterator it(kAppDir, { "*.cpp", "*.h", "*.c", "*.in" }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString layer = layerOf(path);
            if (!allowedLayers().contains(layer)) {
                problems << QStringLiteral("%1: not inside a layer folder").arg(path);
                continue;
            }
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            ++files;
            int number = 0;
            for (const QByteArray& raw : file.readAll().split('\n')) {
                ++number;
                const QString why = violation(layer, QString::fromUtf8(raw));
                if (!why.isEmpty())
                    problems << QStringLiteral("%1:%2: %3").arg(QDir(kAppDir).relativeFilePath(path)).arg(number).arg(why);
            }
        }
        QVERIFY(files > 0);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestLayering)
#include "tst-layering.moc"
