// The file list on a real X display: a row hovered with the real pointer (screenshots are left in
// the sandbox's screenshots folder), a double click that opens the file through the desktop opener,
// and the folder and camera icons reaching a FileManager1 service on a private session bus, or the
// desktop opener without one.

#include "../files/files-fixture.h"
#include "files/sc-file-delete-box.h"
#include "files/sc-file-item-delegate.h"
#include "files/sc-file-manager.h"
#include "sc-test-env.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QListView>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace FilesFixture;
using Areas = SCFileManager::FileItemDelegate::Areas;

namespace {

const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// Stands in for the desktop's file manager on the private bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shown;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&)
    {
        shown << uris;
    }
};

QString openerLog()
{
    return SCTestEnv::sandbox() + QStringLiteral("/xdg-open.txt");
}

// The address handed to the fake desktop opener, once it has run.
QString openedByOpener()
{
    if (!SCTestEnv::waitFor([] { return QFileInfo::exists(openerLog()); }, 10000))
        return {};
    const QString url = SCTestEnv::readText(openerLog()).trimmed();
    QFile::remove(openerLog());
    return QUrl(url).toLocalFile();
}

void xdotool(const QStringList& arguments)
{
    QString output;
    QCOMPARE(SCTestEnv::run(QStringLiteral("xdotool"), arguments, &output), 0);
}

void clickAt(const QPoint& global, int clicks = 1)
{
    xdotool({ QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
        QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks), QStringLiteral("1") });
}

QImage grabScreen(const QRect& area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

QPoint globalCentre(const QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

}

class TestFilesDesktop : public QObject {
    Q_OBJECT

    QProcess bus;
    std::unique_ptr<SCFileManager> manager;
    std::unique_ptr<QListView> view;

    QRect globalRect(int row, QRect (*area)(const Areas&))
    {
        const QModelIndex index = view->model()->index(row, 0);
        const QString path = index.data(SCFileManager::kPathRole).toString();
        const Areas areas = SCFileManager::FileItemDelegate::areas(
            view->visualRect(index), QFileInfo::exists(SCFileManager::cameraFilePath(path)));
        const QRect local = area(areas);
        return QRect(view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    // A private session bus with nothing on it; false when dbus-daemon is not installed.
    bool startBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return false;
        const QString config = SCTestEnv::sandbox() + QStringLiteral("/bus.conf");
        writeFile(config,
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:tmpdir=/tmp</listen>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n");
        bus.start(daemon, { QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"),
                              QStringLiteral("--nofork"), QStringLiteral("--nopidfile") });
        if (!bus.waitForStarted(5000) || !bus.waitForReadyRead(10000))
            return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
        return true;
    }

    // Lists the files (the first one topmost) and shows the view.
    void showRows(const QStringList& paths)
    {
        for (auto it = paths.crbegin(); it != paths.crend(); ++it)
            manager->addFile(*it, QStringLiteral("video"));
        manager->updateListView(view.get(), {});
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        setUpApplication();
        recordMessages();
        // The desktop opener: a fake xdg-open found first on PATH records what it was asked to open.
        const QString bin = SCTestEnv::sandbox() + QStringLiteral("/bin");
        writeScript(bin + QStringLiteral("/xdg-open"),
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" > \"%1.tmp\" && mv \"%1.tmp\" \"%1\"\n").arg(openerLog()).toUtf8());
        qputenv("PATH", bin.toUtf8() + ':' + qgetenv("PATH"));
        if (startBus())
            QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase()
    {
        if (bus.state() != QProcess::NotRunning) {
            bus.terminate();
            bus.waitForFinished(5000);
        }
    }

    void init()
    {
        resetDataFolder();
        QDir(SCTestEnv::sandbox() + QStringLiteral("/produced")).removeRecursively();
        QFile::remove(openerLog());
        messages().clear();
        manager = std::make_unique<SCFileManager>();
        view = std::make_unique<QListView>();
        view->setGeometry(300, 300, 520, 200);
    }

    void cleanup()
    {
        view.reset();
        manager.reset();
    }

    void hover_realPointer_showsTheRowIcons()
    {
        const QString recording = makeFile(QStringLiteral("Recording_2025_01_02_10-11-12.mp4"));
        writeFile(SCFileManager::cameraFilePath(recording), "camera");
        showRows({ makeFile(QStringLiteral("Screenshot.png")), recording });

        const QRect row(view->viewport()->mapToGlobal(view->visualRect(view->model()->index(1, 0)).topLeft()),
            view->visualRect(view->model()->index(1, 0)).size());
        xdotool({ QStringLiteral("mousemove"), QString::number(row.left() + 40), QString::number(row.center().y()) });
        const QRect camera = globalRect(1, [](const Areas& areas) { return areas.camera; });
        QImage shot;
        const auto iconPixels = [&] {
            shot = grabScreen(QRect(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size()));
            const QRect local = camera.translated(-view->viewport()->mapToGlobal(QPoint(0, 0)));
            int count = 0;
            for (int y = local.top(); y <= local.bottom(); ++y)
                for (int x = local.left(); x <= local.right(); ++x)
                    count += shot.pixelColor(x, y) == QColor(0xD0, 0xD3, 0xDA);
            return count;
        };
        QVERIFY(SCTestEnv::waitFor([&] { return iconPixels() > 10; }, 5000));
        const QString folder = SCTestEnv::sandbox() + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        shot.scaled(shot.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(folder + QStringLiteral("/hovered-row-x2.png"));
        // Hovered background; the other row is plain.
        const QPoint rowInShot = view->visualRect(view->model()->index(1, 0)).topLeft();
        QCOMPARE(shot.pixelColor(rowInShot + QPoint(4, 4)), QColor(0x2D, 0x2F, 0x36));
        QCOMPARE(shot.pixelColor(4, 4), QColor(0x24, 0x25, 0x2B));
    }

    void doubleClick_realPointer_opensTheFile()
    {
        const QString recording = makeFile(QStringLiteral("My Recording #1.mp4"));
        showRows({ recording });
        clickAt(globalRect(0, [](const Areas& areas) { return areas.text; }).center(), 2);
        QCOMPARE(openedByOpener(), recording);
        QVERIFY(messages().isEmpty());
    }

    // Without a file manager on the bus (or without a bus) the folder is opened instead.
    void folderIcon_withoutFileManager_opensTheFolder()
    {
        const QString recording = makeFile(QStringLiteral("Movies/a.mp4"));
        showRows({ recording });
        clickAt(globalRect(0, [](const Areas& areas) { return areas.folder; }).center());
        QCOMPARE(openedByOpener(), QFileInfo(recording).absolutePath());
        QVERIFY(messages().isEmpty());
    }

    void rowIcons_reachTheFileManagerService_data()
    {
        QTest::addColumn<bool>("camera");

        QTest::newRow("folder icon") << false;
        QTest::newRow("camera icon") << true;
    }

    void rowIcons_reachTheFileManagerService()
    {
        QFETCH(bool, camera);
        if (bus.state() != QProcess::Running)
            QSKIP("dbus-daemon is not installed");
        FakeFileManager fileManager;
        QDBusConnection service = QDBusConnection::connectToBus(
            QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("fake-file-manager"));
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
            QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(kFileManagerService));

        // A double quote and a backslash in a folder name reach the file manager intact.
        const QString recording = makeFile(QStringLiteral("say \"hi\"\\back/Recording.mp4"));
        writeFile(SCFileManager::cameraFilePath(recording), "camera");
        showRows({ recording });
        clickAt(camera ? globalRect(0, [](const Areas& areas) { return areas.camera; }).center()
                       : globalRect(0, [](const Areas& areas) { return areas.folder; }).center());
        const bool called = SCTestEnv::waitFor([&] { return !fileManager.shown.isEmpty(); }, 10000);

        service.unregisterService(kFileManagerService);
        service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
        QVERIFY(called);
        QCOMPARE(fileManager.shown.size(), 1);
        QCOMPARE(fileManager.shown.first().size(), 1);
        QCOMPARE(QUrl(fileManager.shown.first().first()).toLocalFile(),
            camera ? SCFileManager::cameraFilePath(recording) : recording);
        QVERIFY(!QFileInfo::exists(openerLog()));
        QVERIFY(messages().isEmpty());
    }

    // The real modal box in the message-window look (frameless, dark title bar and body): ticked and
    // confirmed with the pointer, its Delete button turning the lighter red under it.
    void deleteBox_realModalRun_confirmsWithThePointer()
    {
        SCFileDeleteBox box(QStringLiteral("Do you want to delete 2 files?"), QStringLiteral("Delete files from disk as well."));
        bool hoveredRed = false;
        QImage shot;
        QTimer poll;
        QDeadlineTimer deadline(15000);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (QApplication::activeModalWidget() != &box || !box.isVisible()) {
                if (deadline.hasExpired())
                    box.reject();
                return;
            }
            poll.stop();
            auto* remove = box.findChild<QPushButton*>(QStringLiteral("primaryButton"));
            clickAt(globalCentre(box.findChild<QCheckBox*>()));
            xdotool({ QStringLiteral("mousemove"), QString::number(globalCentre(remove).x()),
                QString::number(globalCentre(remove).y()) });
            hoveredRed = SCTestEnv::waitFor(
                [&] {
                    const QRect area(remove->mapToGlobal(QPoint(4, 4)), QSize(1, 1));
                    return grabScreen(area).pixelColor(0, 0) == QColor(0xE2, 0x54, 0x4C);
                },
                5000);
            shot = grabScreen(box.frameGeometry());
            const QString folder = SCTestEnv::sandbox() + QStringLiteral("/screenshots");
            QDir().mkpath(folder);
            shot.save(folder + QStringLiteral("/delete-box.png"));
            clickAt(globalCentre(remove));
        });
        poll.start(20);
        QVERIFY(box.confirm());
        QVERIFY(box.deleteFromDisk());
        QVERIFY(hoveredRed);
        // No window-manager frame around it: the title bar starts at the window's top.
        QCOMPARE(shot.size(), box.size());
        QCOMPARE(shot.pixelColor(8, 8), QColor(0x20, 0x21, 0x26));
        QCOMPARE(shot.pixelColor(8, box.height() - 8), QColor(0x1D, 0x1E, 0x23));
    }

    // No file manager on the bus and a desktop opener that fails (or none at all): the user is told
    // where the file is.
    void folderIcon_withoutAnyFileManager_tellsWhereTheFileIs_data()
    {
        QTest::addColumn<QString>("opener");
        // Rows apart, so the two presses never make a double click.
        QTest::addColumn<int>("row");
        QTest::newRow("failing opener") << QStringLiteral("#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n") << 0;
        QTest::newRow("no opener") << QString() << 1;
    }

    void folderIcon_withoutAnyFileManager_tellsWhereTheFileIs()
    {
        QFETCH(QString, opener);
        QFETCH(int, row);
        QStringList rows { makeFile(QStringLiteral("Movies/b.mp4")), makeFile(QStringLiteral("Movies/c.mp4")) };
        const QString recording = rows[row];
        showRows(rows);
        // Only this folder on PATH: the fake opener, or nothing to start.
        const QString bin = SCTestEnv::sandbox() + QStringLiteral("/failing-bin");
        QDir(bin).removeRecursively();
        QDir().mkpath(bin);
        if (!opener.isEmpty())
            writeScript(bin + QStringLiteral("/xdg-open"), opener.toUtf8());
        // The pointer is still driven by xdotool from there.
        QVERIFY(QFile::link(QStandardPaths::findExecutable(QStringLiteral("xdotool")), bin + QStringLiteral("/xdotool")));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8());
        clickAt(globalRect(row, [](const Areas& areas) { return areas.folder; }).center());
        const bool shown = SCTestEnv::waitFor([] { return !messages().isEmpty(); }, 10000);
        qputenv("PATH", path);
        QVERIFY(shown);
        QCOMPARE(messages(), QStringList { QStringLiteral("No file manager could show the file. It is here: ") + recording });
        QVERIFY(!QFileInfo::exists(openerLog()));
    }
};

QTEST_MAIN(TestFilesDesktop)
#include "tst-files-desktop.moc"
