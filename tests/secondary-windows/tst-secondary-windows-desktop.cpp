// The update, schedule and about windows on a real X display with a window manager: links reach the
// desktop's opener (a fake xdg-open on PATH), title-bar drags move the windows, and screenshots of
// each window and update page.

#include "platform/macos-permission-handler-fake.h"
#include "platform/pulse-fake-sink-table.h"
#include "sc-test-env.h"
#include "windows/sc-about-window.h"
#include "windows/sc-review-app-permissions-window.h"
#include "windows/sc-schedule-window.h"
#include "windows/sc-upgrade-window.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace {

constexpr int kUiWaitMs = 15000; // windows map slowly on a loaded machine

bool xdotool(const QStringList& arguments)
{
    return SCTestEnv::run(QStringLiteral("xdotool"), arguments) == 0;
}

bool moveMouse(const QPoint& global)
{
    return xdotool({ "mousemove", QString::number(global.x()), QString::number(global.y()) });
}

QString openedFile()
{
    return SCTestEnv::sandbox() + QStringLiteral("/opened.txt");
}

// Presses `button` at `start`, drags by `delta` in steps and releases; returns how far the window moved.
QPoint dragBy(QWidget* window, const QPoint& start, const QPoint& delta, int button)
{
    const QPoint before = window->pos();
    moveMouse(start);
    xdotool({ "mousedown", QString::number(button) });
    QTest::qWait(100);
    for (int step = 1; step <= 10; ++step) {
        moveMouse(start + delta * step / 10);
        QTest::qWait(30);
    }
    // A managed move ends when the window manager has caught up with the pointer (from the press, or
    // from the first step when the move starts there).
    SCTestEnv::waitFor([&] { return window->pos() - before == delta || window->pos() - before == delta - delta / 10; },
        button == 1 ? 3000 : 300);
    xdotool({ "mouseup", QString::number(button) });
    QTest::qWait(200);
    return window->pos() - before;
}

void saveScreenshot(QWidget* window, const QString& name)
{
    const QString folder = SCTestEnv::sandbox() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool showAndWait(QWidget* window)
{
    window->move(300, 200);
    window->show();
    return QTest::qWaitForWindowExposed(window, kUiWaitMs);
}

QJsonObject document(const QString& url)
{
    const QJsonObject member { { "version", "9.1.0" }, { "size", "88.2 MB" }, { "date", "2026-12-01" }, { "url", url },
        { "change", QJsonArray { "Faster screen capture", "Region recording keeps its frame",
                        "Fixed: the tray menu after a language switch" } } };
    return QJsonObject { { "linux", member } };
}

}

class TestSecondaryWindowsDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("4.5.0"));
        // A fake opener first on PATH records what the desktop would open.
        const QString bin = SCTestEnv::sandbox() + QStringLiteral("/bin");
        QVERIFY(QDir().mkpath(bin));
        QFile opener(bin + QStringLiteral("/xdg-open"));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(openedFile()).toUtf8());
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (bin + QLatin1Char(':') + qEnvironmentVariable("PATH")).toUtf8());
    }

    void init() { QFile::remove(openedFile()); }

    void upgradeNow_opensOnlyHttpsAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://downloads.example.com/zentravo-9.1.0.deb" << true;
        QTest::newRow("file") << "file:///bin/sh" << false;
        QTest::newRow("http") << "http://downloads.example.com/zentravo.deb" << false;
        QTest::newRow("malformed") << "https://exa mple.com/x" << false;
    }

    void upgradeNow_opensOnlyHttpsAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        SCUpgradeWindow window(nullptr, document(url), SCEndpoints {});
        QVERIFY(showAndWait(&window));
        auto* button = window.findChild<QPushButton*>(QStringLiteral("upgradeBtn"));
        QTest::mouseClick(button, Qt::LeftButton);
        if (opened) {
            QVERIFY(SCTestEnv::waitFor([] { return QFile::exists(openedFile()); }, kUiWaitMs));
            QCOMPARE(SCTestEnv::readText(openedFile()).trimmed(), url);
        } else {
            QTest::qWait(500);
            QVERIFY(!QFile::exists(openedFile()));
        }
    }

    void aboutLink_opensProductPage()
    {
        SCEndpoints endpoints;
        endpoints.webHost = QStringLiteral("https://zentravo.example");
        SCAboutWindow window(nullptr, endpoints);
        QVERIFY(showAndWait(&window));
        auto* link = window.findChild<QLabel*>(QStringLiteral("homeURLLabel"));
        const QPoint onText = link->mapToGlobal(QPoint(20, link->height() / 2));
        QVERIFY(xdotool({ "mousemove", QString::number(onText.x()), QString::number(onText.y()), "click", "1" }));
        QVERIFY(SCTestEnv::waitFor([] { return QFile::exists(openedFile()); }, kUiWaitMs));
        QCOMPARE(SCTestEnv::readText(openedFile()).trimmed(), QStringLiteral("https://zentravo.example/zentravo/"));
    }

    void titleBarDrags_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("update") << "update";
        QTest::newRow("schedule") << "schedule";
        QTest::newRow("about") << "about";
    }

    // A left drag on the title bar moves the window; a right drag there, or a left drag on the body,
    // does not.
    void titleBarDrags()
    {
        QFETCH(QString, kind);
        std::unique_ptr<QWidget> window;
        if (kind == "update")
            window = std::make_unique<SCUpgradeWindow>(nullptr, document("https://example.com"), SCEndpoints {});
        else if (kind == "schedule")
            window = std::make_unique<SCScheduleWindow>(nullptr);
        else
            window = std::make_unique<SCAboutWindow>(nullptr, SCEndpoints {});
        QVERIFY(showAndWait(window.get()));
        auto* titleBar = window->findChild<QWidget*>(QStringLiteral("titleWidget"));
        auto* body = window->findChild<QWidget*>(kind == "update" ? QStringLiteral("basicInfoWidget")
                : kind == "schedule"                             ? QStringLiteral("widget_4")
                                                                 : QStringLiteral("aboutContentCard"));
        QVERIFY(titleBar && body);
        // Right of the title, clear of the window buttons on the left.
        const QPoint titleSpot = titleBar->mapToGlobal(QPoint(titleBar->width() - 30, titleBar->height() / 2));
        QVERIFY(window->findChild<QWidget*>(QStringLiteral("qwkWindowButtons")));

        QCOMPARE(dragBy(window.get(), titleSpot, QPoint(120, 70), 3), QPoint(0, 0));
        QCOMPARE(dragBy(window.get(), body->mapToGlobal(QPoint(4, 4)), QPoint(120, 70), 1), QPoint(0, 0));
        // The move starts at the first step past the drag distance and follows the pointer from there;
        // windows that move themselves follow it from the press.
        const QPoint moved = dragBy(window.get(), titleSpot, QPoint(120, 70), 1);
        QVERIFY2(moved == QPoint(120, 70) || moved == QPoint(120, 70) - QPoint(120, 70) / 10,
            qPrintable(QStringLiteral("moved by %1,%2").arg(moved.x()).arg(moved.y())));
    }

    void screenshots()
    {
        FakePermissionHandler permissions;
        permissions.setScreenRecordingGranted(true);
        permissions.setMediaStatus(PermissionHandler::MediaType::Audio, PermissionHandler::Authorized);
        setPulseSinkTable(std::make_shared<PulseFakeSinkTable>(
            QList<PulseSink> { PulseSink { "speakers", "Built-in Audio", {} } }, QStringLiteral("speakers")));
        SCReviewAppPermissionsWindow review(nullptr);
        QVERIFY(showAndWait(&review));
        saveScreenshot(&review, QStringLiteral("review"));
        setPulseSinkTable(nullptr);

        SCUpgradeWindow update(nullptr, document("https://example.com"), SCEndpoints {});
        QVERIFY(showAndWait(&update));
        auto* pages = update.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
        saveScreenshot(&update, QStringLiteral("update-available"));
        pages->setCurrentIndex(1);
        saveScreenshot(&update, QStringLiteral("update-up-to-date"));
        SCUpgradeWindow failed(nullptr, {}, SCEndpoints {});
        QVERIFY(showAndWait(&failed));
        saveScreenshot(&failed, QStringLiteral("update-check-failed"));

        SCScheduleWindow schedule(nullptr);
        QVERIFY(showAndWait(&schedule));
        saveScreenshot(&schedule, QStringLiteral("schedule"));

        SCEndpoints endpoints;
        endpoints.webHost = QStringLiteral("https://zentravo.example");
        SCAboutWindow about(nullptr, endpoints);
        QVERIFY(showAndWait(&about));
        saveScreenshot(&about, QStringLiteral("about"));
    }
};

QTEST_MAIN(TestSecondaryWindowsDesktop)
#include "tst-secondary-windows-desktop.moc"
