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

#include <QAbstractButton>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTest>
#include <QUrl>

#include <algorithm>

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

// The texts the window shows: every visible label's and button's, and each visible text box's.
QStringList shownTexts(const QWidget* window)
{
    QStringList texts;
    for (const QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisible())
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(child))
            texts << label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(child))
            texts << button->text();
        else if (const auto* box = qobject_cast<const QTextEdit*>(child))
            texts << box->toPlainText();
    }
    return texts;
}

// True when some shown text contains `part`.
bool shows(const QWidget* window, const QString& part)
{
    const QStringList texts = shownTexts(window);
    return std::any_of(texts.begin(), texts.end(), [&](const QString& text) { return text.contains(part); });
}

// Waits until the screen shows the window as the window draws itself (a point grid inside its edges,
// a few points spared for a blinking text cursor), and keeps the screen's picture as `name`.
bool saveScreenshot(QWidget* window, const QString& name)
{
    QImage onScreen;
    const bool drawn = SCTestEnv::waitFor(
        [&] {
            const QImage own = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect area = window->geometry();
            onScreen = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
            if (onScreen.size() != own.size())
                return false;
            int points = 0;
            int differing = 0;
            for (int y = 12; y < own.height() - 12; y += 16)
                for (int x = 12; x < own.width() - 12; x += 16, ++points)
                    differing += onScreen.pixelColor(x, y) != own.pixelColor(x, y);
            return points > 0 && differing * 50 <= points;
        },
        kUiWaitMs);
    const QString folder = SCTestEnv::sandbox() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    onScreen.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    return drawn;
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
            // A marker through the same opener after the click: once it arrives, a refused address
            // would have arrived before it.
            const QString marker = QStringLiteral("https://marker.example/after-the-click");
            QVERIFY(QDesktopServices::openUrl(QUrl(marker)));
            QVERIFY(SCTestEnv::waitFor([] { return QFile::exists(openedFile()); }, kUiWaitMs));
            QVERIFY(SCTestEnv::waitFor([&] { return SCTestEnv::readText(openedFile()).contains(marker); }, kUiWaitMs));
            QCOMPARE(SCTestEnv::readText(openedFile()).trimmed(), marker);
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
        QVERIFY(saveScreenshot(&review, QStringLiteral("review")));
        // Screen recording and the microphone granted, the camera still to ask for.
        const auto buttonText = [&](const char* name) { return review.findChild<QPushButton*>(QLatin1String(name))->text(); };
        QCOMPARE(buttonText("openScreenRecordingPreferencesBtn"), QStringLiteral("Access granted"));
        QCOMPARE(buttonText("requestMicrophoneAccessBtn"), QStringLiteral("Access granted"));
        QCOMPARE(buttonText("requestCameraAccessBtn"), QStringLiteral("Request Access"));
        for (const QString& row : { QStringLiteral("Screen Recording"), QStringLiteral("Microphone"), QStringLiteral("Camera"),
                 QStringLiteral("Continue") })
            QVERIFY2(shows(&review, row), qPrintable(row));
        setPulseSinkTable(nullptr);

        // The offered version with its size, date and changes; then the up-to-date page.
        SCUpgradeWindow update(nullptr, document("https://example.com"), SCEndpoints {});
        QVERIFY(showAndWait(&update));
        auto* pages = update.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
        QVERIFY(saveScreenshot(&update, QStringLiteral("update-available")));
        for (const QString& detail : { QStringLiteral("9.1.0"), QStringLiteral("88.2 MB"), QStringLiteral("2026-12-01"),
                 QStringLiteral("Faster screen capture"), QStringLiteral("Fixed: the tray menu after a language switch") })
            QVERIFY2(shows(&update, detail), qPrintable(shownTexts(&update).join(u'|')));
        pages->setCurrentIndex(1);
        QVERIFY(saveScreenshot(&update, QStringLiteral("update-up-to-date")));
        QVERIFY(shows(&update, QStringLiteral("4.5.0")));
        QVERIFY(!shows(&update, QStringLiteral("9.1.0")));

        // No answer: the check failed, and says so.
        SCUpgradeWindow failed(nullptr, {}, SCEndpoints {});
        QVERIFY(showAndWait(&failed));
        QVERIFY(saveScreenshot(&failed, QStringLiteral("update-check-failed")));
        QVERIFY2(shows(&failed, QStringLiteral("Could not check for updates.")), qPrintable(shownTexts(&failed).join(u'|')));
        QVERIFY(!shows(&failed, QStringLiteral("9.1.0")));

        SCScheduleWindow schedule(nullptr);
        QVERIFY(showAndWait(&schedule));
        QVERIFY(saveScreenshot(&schedule, QStringLiteral("schedule")));
        for (const QString& part : { QStringLiteral("Schedule"), QStringLiteral("Set"), QStringLiteral("Clear") })
            QVERIFY2(shows(&schedule, part), qPrintable(part));
        QVERIFY(schedule.findChild<QWidget*>(QStringLiteral("startDateTimeEdit"))->isVisible());
        QVERIFY(schedule.findChild<QWidget*>(QStringLiteral("endDateTimeEdit"))->isVisible());

        SCEndpoints endpoints;
        endpoints.webHost = QStringLiteral("https://zentravo.example");
        SCAboutWindow about(nullptr, endpoints);
        QVERIFY(showAndWait(&about));
        QVERIFY(saveScreenshot(&about, QStringLiteral("about")));
        QVERIFY(shows(&about, QStringLiteral("Zentravo")));
        QVERIFY(shows(&about, QStringLiteral("4.5.0")));
        QVERIFY(shows(&about, QStringLiteral("https://zentravo.example/zentravo/")));
    }
};

QTEST_MAIN(TestSecondaryWindowsDesktop)
#include "tst-secondary-windows-desktop.moc"
