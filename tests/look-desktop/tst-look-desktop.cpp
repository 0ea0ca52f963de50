// Every window of the program on a real X display (Xvfb and openbox), at the display's density and
// with the toolkit scaling by 2: each window's size and colours read from the screen's pixels, the
// main window keeping its look after Settings → Save and after a language switch and back, all driven
// with the real pointer. Screenshots go to <build>/tests/look-desktop/screenshots/ for a person to
// look at.

#include "sc-main-window-fixture.h"

#include "files/sc-file-delete-box.h"
#include "foundation/sc-format-tables.h"
#include "foundation/sc-translator.h"
#include "mainwindow/sc-main-window-services.h"
#include "overlays/sc-countdown-widget.h"
#include "overlays/sc-fullscreen-toolbar.h"
#include "phones/sc-phone-preview-window.h"
#include "platform/macos-permission-handler-fake.h"
#include "platform/pulse-fake-sink-table.h"
#include "widgets/app-menu.h"
#include "windows/sc-about-window.h"
#include "windows/sc-review-app-permissions-window.h"
#include "windows/sc-schedule-window.h"
#include "windows/sc-upgrade-window.h"

#include <QDialogButtonBox>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int kUiWaitMs = 15000; // windows map slowly on a loaded machine

int scale()
{
    return SCTestEnv::sandbox().endsWith(QStringLiteral("-scaled")) ? 2 : 1;
}

QString screenshotPath(const QString& name)
{
    const QString folder = QStringLiteral(ZENTRAVO_BINARY_DIR) + QStringLiteral("/tests/look-desktop/screenshots");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/%1-scale%2.png").arg(name).arg(scale());
}

// The screen's pixels in `logical` (the toolkit's coordinates), at the display's own pixels.
QImage grabLogical(const QRect& logical)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, logical.x(), logical.y(), logical.width(), logical.height())
        .toImage();
}

// A top-level window as the X server shows it: its own area, without a window manager's frame.
QImage grabWindow(const QWidget* window)
{
    const QRect physical = SCTestEnv::xWindowGeometry(QString::number(window->winId()));
    const int s = scale();
    return grabLogical(QRect(physical.topLeft() / s, physical.size() / s));
}

// The colour at a point given in the window's logical pixels.
QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x * scale(), y * scale());
}

QPoint physical(const QPoint& global)
{
    return global * scale();
}

bool moveTo(const QWidget* widget, const QPoint& local)
{
    const QPoint point = physical(widget->mapToGlobal(local));
    return SCTestEnv::xdotool({ "mousemove", QString::number(point.x()), QString::number(point.y()) });
}

bool clickOn(const QWidget* widget, const QPoint& local)
{
    return moveTo(widget, local) && SCTestEnv::xdotool({ "click", "1" });
}

bool clickOn(const QWidget* widget)
{
    return clickOn(widget, widget->rect().center());
}

QWidget* visibleTopLevel(const QString& objectName)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == objectName)
            return widget;
    }
    return nullptr;
}

// Shows `window` at a fixed place and waits until the window manager and the toolkit have drawn it
// whole: the pixel at `point` has the colour it ends with.
QImage showAndGrab(QWidget* window, const QPoint& point, const QColor& colour, const QString& name)
{
    window->move(300, 150);
    window->show();
    if (!QTest::qWaitForWindowExposed(window, kUiWaitMs))
        return {};
    QImage image;
    SCTestEnv::waitFor(
        [&] {
            image = grabWindow(window);
            return image.size() == window->size() * scale() && at(image, point.x(), point.y()) == colour;
        },
        5000);
    image.save(screenshotPath(name));
    return image;
}

QJsonObject updateDocument()
{
    const QJsonObject member { { "version", "9.1.0" }, { "size", "88.2 MB" }, { "date", "2026-12-01" },
        { "url", "https://example.com" },
        { "change", QJsonArray { "Faster screen capture", "Region recording keeps its frame" } } };
    return QJsonObject { { "linux", member } };
}

}

class LookDesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SCTestMainWindow> window;
    SCFakeEngine::Log engineLog;
    FakePermissionHandler permissions;

    QWidget* child(const char* name) const { return window->findChild<QWidget*>(QString::fromLatin1(name)); }

    // The full-screen mode's toolbar sits at the top of the screen, over the window's title bar at
    // scale 2; it comes back whenever the full-screen mode is applied again.
    void hideToolbar()
    {
        QCoreApplication::processEvents();
        if (window->fullscreenToolbar)
            window->fullscreenToolbar->hideToolbar();
    }

    // The main window's look on the recording page: title bar, sidebar, the two cards, the record
    // button and the Full/Region/Window control, whose active segment stays inside its track.
    void verifyMainWindowLook(const QString& moment)
    {
        hideToolbar();
        QImage image;
        const auto drawn = [&] {
            image = grabWindow(window.get());
            return image.size() == QSize(760, 400) * scale() && at(image, 4, 390) == QColor("#16171B");
        };
        QVERIFY2(SCTestEnv::waitFor(drawn, 5000), qPrintable(moment));
        QVERIFY(image.save(screenshotPath(QStringLiteral("main-window-") + moment)));
        const auto inWindow = [&](const char* name, const QPoint& local) {
            const QPoint point = child(name)->mapTo(window.get(), local);
            return at(image, point.x(), point.y());
        };
        // The title bar (clear of the strip the hidden full-screen toolbar keeps at the screen's top).
        QCOMPARE(at(image, 120, 3), QColor("#202126"));
        QCOMPARE(at(image, 250, 20), QColor("#202126"));
        QCOMPARE(inWindow("recordingPage", QPoint(3, 3)), QColor("#191A1E"));
        QWidget* capture = child("screenOptions");
        QCOMPARE(inWindow("screenOptions", QPoint(6, capture->height() / 3)), QColor("#24252B"));
        QCOMPARE(inWindow("otherOptions", QPoint(6, child("otherOptions")->height() - 8)), QColor("#24252B"));
        QCOMPARE(inWindow("recordingFileOptions", QPoint(child("recordingFileOptions")->width() - 6, 6)), QColor("#24252B"));
        // The record button's gradient, not a light default button.
        const QColor button = inWindow("recordingControlWidget", QPoint(6, 24));
        QVERIFY2(button.lightness() < 70 && button.red() < 0x40, qPrintable(button.name()));

        // The active segment (#303139 with its #555862 border) sits inside the #1F2025 track, which is
        // inset from the card's border.
        QWidget* modes = child("screenModes");
        QWidget* full = child("fullScreenWidget");
        const QRect segment(full->mapTo(modes, QPoint(0, 0)), full->size());
        const auto inModes = [&](int x, int y) {
            const QPoint point = modes->mapTo(window.get(), QPoint(x, y));
            return at(image, point.x(), point.y());
        };
        QCOMPARE(inModes(segment.left() + 6, segment.center().y()), QColor("#303139"));
        QCOMPARE(inModes(segment.left() - 2, segment.center().y()), QColor("#1F2025"));
        QCOMPARE(inModes(segment.left() + 6, segment.bottom() + 2), QColor("#1F2025"));
        QCOMPARE(inModes(segment.left() + 6, segment.top() - 2), QColor("#1F2025"));
        QCOMPARE(inModes(4, modes->height() / 2), QColor("#24252B")); // the card, left of the track
        QCOMPARE(inModes(segment.left() + 6, modes->height() - 4), QColor("#24252B")); // and under it
    }

    // Opens the in-window menu by its button and picks `language` from its Language submenu.
    void chooseLanguage(const QString& language)
    {
        hideToolbar();
        QVERIFY(clickOn(child("menuBtn")));
        AppMenu* menu = nullptr;
        QVERIFY(SCTestEnv::waitFor([&] { return (menu = dynamic_cast<AppMenu*>(QApplication::activePopupWidget())); }, kUiWaitMs));
        QVERIFY(QTest::qWaitForWindowExposed(menu, kUiWaitMs));
        QAction* languageItem = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->menu())
                languageItem = languageItem ? languageItem : action;
        }
        QVERIFY(languageItem);
        QVERIFY(moveTo(menu, menu->actionGeometry(languageItem).center()));
        QMenu* submenu = languageItem->menu();
        QVERIFY(SCTestEnv::waitFor([&] { return submenu->isVisible(); }, kUiWaitMs));
        QVERIFY(QTest::qWaitForWindowExposed(submenu, kUiWaitMs));
        // Along the row into the submenu, so the pointer never crosses another item.
        QVERIFY(moveTo(submenu, QPoint(20, submenu->actionGeometry(submenu->actions().first()).center().y())));
        for (QAction* action : submenu->actions()) {
            if (action->text() == language) {
                QVERIFY(clickOn(submenu, submenu->actionGeometry(action).center()));
                break;
            }
        }
        QVERIFY(SCTestEnv::waitFor([] { return !QApplication::activePopupWidget(); }, kUiWaitMs));
        QCOMPARE(QSettings().value(QStringLiteral("general/language")).toString(),
            language == QStringLiteral("Deutsch") ? QStringLiteral("de_DE") : QStringLiteral("en_US"));
    }

private Q_SLOTS:
    // A failed check leaves no window over the next test's.
    void cleanup()
    {
        window.reset();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible())
                widget->close();
        }
    }

    void initTestCase()
    {
        permissions.setScreenRecordingGranted(true);
        QSettings().setValue(QStringLiteral("general/language"), QStringLiteral("en_US"));
    }

    // Settings → Save and a language switch there and back change texts, never the look.
    void mainWindow_keepsItsLook_afterSaveAndLanguageSwitch()
    {
        auto translator = std::make_shared<SCTranslator>();
        translator->load(QStringLiteral("en_US"));
        QCoreApplication::installTranslator(translator.get());
        window = std::make_unique<SCTestMainWindow>(
            fakeServices(engineLog, {}, std::make_shared<SCSecondaryWindowsDefault>(SCEndpoints {})));
        window->setTranslator(translator);
        window->move(100, 60); // whole on the 1080-pixel display also at scale 2
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), kUiWaitMs));
        auto* output = window->findChild<QPushButton*>(QStringLiteral("outputLocationBtn"));
        QVERIFY(SCTestEnv::waitFor([&] { return !output->text().isEmpty(); }, kUiWaitMs));
        verifyMainWindowLook(QStringLiteral("start"));
        if (QTest::currentTestFailed())
            return;

        // The gear opens the settings window; its Save closes it.
        hideToolbar();
        QVERIFY(clickOn(child("settingsBtn")));
        QPointer<QWidget> settings;
        QVERIFY(SCTestEnv::waitFor([&] { return (settings = visibleTopLevel(QStringLiteral("SCSettingsWindow"))); }, kUiWaitMs));
        QVERIFY(QTest::qWaitForWindowExposed(settings, kUiWaitMs));
        hideToolbar();
        QImage settingsImage;
        QVERIFY(SCTestEnv::waitFor(
            [&] {
                settingsImage = grabWindow(settings);
                return settingsImage.size() == QSize(600, 520) * scale() && at(settingsImage, 20, 300) == QColor("#16171B");
            },
            5000));
        QVERIFY(settingsImage.save(screenshotPath(QStringLiteral("settings-window"))));
        QCOMPARE(at(settingsImage, 300, 4), QColor("#202126")); // title bar
        QCOMPARE(at(settingsImage, 20, 300), QColor("#16171B")); // tab rail
        QCOMPARE(at(settingsImage, 60, 515), QColor("#191A1E")); // under the pages
        auto* save = settings->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
        QCOMPARE(at(settingsImage, save->mapTo(settings, QPoint(4, save->height() / 2)).x(),
                     save->mapTo(settings, QPoint(4, save->height() / 2)).y()),
            QColor("#BC382F"));
        // Point sizes would come out a third larger here: the texts are sized in pixels.
        QCOMPARE(save->font().pixelSize(), 11);
        QVERIFY(clickOn(save));
        QVERIFY(SCTestEnv::waitFor([&] { return settings.isNull(); }, kUiWaitMs));
        verifyMainWindowLook(QStringLiteral("after-save"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(window->styleSheet().isEmpty(), false);

        // The files page keeps its look too.
        QVERIFY(clickOn(child("fileTab")));
        QVERIFY(SCTestEnv::waitFor([&] { return child("filesPage")->isVisible(); }, kUiWaitMs));
        QImage files;
        const QPoint pageCorner = child("filesPage")->mapTo(window.get(), QPoint(3, child("filesPage")->height() - 3));
        QVERIFY(SCTestEnv::waitFor(
            [&] {
                files = grabWindow(window.get());
                return at(files, pageCorner.x(), pageCorner.y()) == QColor("#191A1E");
            },
            5000));
        QVERIFY(files.save(screenshotPath(QStringLiteral("main-window-files-after-save"))));
        QCOMPARE(at(files, 250, 20), QColor("#202126"));
        QVERIFY(clickOn(child("recordingTab")));
        QVERIFY(SCTestEnv::waitFor([&] { return child("recordingPage")->isVisible(); }, kUiWaitMs));

        // German, then English again, from the in-window menu.
        chooseLanguage(QStringLiteral("Deutsch"));
        if (QTest::currentTestFailed())
            return;
        auto* recordLabel = window->findChild<QLabel*>(QStringLiteral("recordingLabel"));
        QCOMPARE(recordLabel->text(), QStringLiteral("Aufnahme starten"));
        QVERIFY(!output->text().isEmpty());
        verifyMainWindowLook(QStringLiteral("german"));
        if (QTest::currentTestFailed())
            return;
        chooseLanguage(QStringLiteral("English"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(recordLabel->text(), QStringLiteral("Start Recording"));
        QVERIFY(!output->text().isEmpty());
        verifyMainWindowLook(QStringLiteral("english-again"));
        if (QTest::currentTestFailed())
            return;

        QCoreApplication::removeTranslator(translator.get());
        window.reset();
    }

    // The in-window menu: its dark rounded panel, and the Help and About glyphs standing out of
    // their discs.
    void inWindowMenu_look()
    {
        window = std::make_unique<SCTestMainWindow>(fakeServices(engineLog));
        window->move(100, 60);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), kUiWaitMs));
        hideToolbar();
        QVERIFY(clickOn(child("menuBtn")));
        AppMenu* menu = nullptr;
        QVERIFY(SCTestEnv::waitFor([&] { return (menu = dynamic_cast<AppMenu*>(QApplication::activePopupWidget())); }, kUiWaitMs));
        QVERIFY(QTest::qWaitForWindowExposed(menu, kUiWaitMs));
        QImage image;
        QVERIFY(SCTestEnv::waitFor(
            [&] {
                image = grabLogical(menu->geometry());
                return at(image, menu->width() / 2, 7) == QColor("#212126");
            },
            5000));
        QVERIFY(image.save(screenshotPath(QStringLiteral("in-window-menu"))));
        // Each icon is 16 px, 10 px into its row; a disc tinted whole would have no dark pixel in it.
        for (QAction* action : menu->actions()) {
            if (action->icon().isNull())
                continue;
            const QRect row = menu->actionGeometry(action);
            const QRect icon(row.left() + 10 + 1, row.center().y() - 6, 14, 12);
            int dark = 0;
            int tinted = 0;
            for (int y = icon.top() * scale(); y <= icon.bottom() * scale(); ++y) {
                for (int x = icon.left() * scale(); x <= icon.right() * scale(); ++x) {
                    const QColor colour = image.pixelColor(x, y);
                    dark += colour.lightness() < 50;
                    tinted += colour.lightness() > 150;
                }
            }
            QVERIFY2(dark > 0 && tinted > 0, qPrintable(action->text()));
        }
        menu->close();

        // The tray menu, in its own dark look with 11-pixel texts.
        window->buildTrayIcon();
        QMenu* tray = window->trayMenu;
        tray->popup(QPoint(200, 150));
        QVERIFY(QTest::qWaitForWindowExposed(tray, kUiWaitMs));
        QVERIFY(SCTestEnv::waitFor(
            [&] {
                image = grabLogical(tray->geometry());
                return at(image, tray->width() / 2, 3) == QColor("#24252B");
            },
            5000));
        QVERIFY(image.save(screenshotPath(QStringLiteral("tray-menu"))));
        QCOMPARE(tray->font().pixelSize(), 11);
        tray->close();
        window.reset();
    }

    // Every language the menus offer is drawn in real glyphs: each character of the names looks
    // different, where a missing font draws the same empty box for all of them.
    void languageNames_renderInTheMenuFont()
    {
        AppMenu menu;
        QSet<QChar> seen;
        QList<QImage> glyphs;
        for (const QString& name : LANGUAGE_NAME_STRINGS) {
            for (const QChar character : name) {
                if (character.isSpace() || seen.contains(character))
                    continue;
                seen.insert(character);
                QImage image(40, 40, QImage::Format_RGB32);
                image.fill(Qt::white);
                QPainter painter(&image);
                painter.setFont(menu.font());
                painter.setPen(Qt::black);
                painter.drawText(image.rect(), Qt::AlignCenter, QString(character));
                painter.end();
                for (const QImage& other : std::as_const(glyphs))
                    QVERIFY2(other != image, qPrintable(name + QStringLiteral(": ") + character));
                glyphs << image;
            }
        }
        QVERIFY(seen.size() > 30);
    }

    void secondaryWindows_data()
    {
        QTest::addColumn<QString>("kind");
        // Where the window is and which colour it has there, in its logical pixels.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<QPoint>>("points");
        QTest::addColumn<QStringList>("colours");
        // Without a legal line configured the card and the window end under the link.
        QTest::newRow("about") << "about" << QSize(420, 0)
                               << QList<QPoint> { { 10, 10 }, { 4, 100 }, { 20, 150 } }
                               << QStringList { "#1D1E23", "#191A1E", "#23242A" };
        QTest::newRow("update") << "update" << QSize(460, 320) << QList<QPoint> { { 10, 10 }, { 4, 300 } }
                                << QStringList { "#1D1E23", "#191A1E" };
        QTest::newRow("schedule") << "schedule" << QSize(290, 180) << QList<QPoint> { { 20, 10 }, { 20, 100 } }
                                  << QStringList { "#1D1E23", "#24252B" };
        QTest::newRow("review") << "review" << QSize(680, 0) << QList<QPoint> { { 4, 300 } }
                                << QStringList { "#191A1E" };
        QTest::newRow("message") << "message" << QSize(400, 0) << QList<QPoint> { { 10, 10 }, { 10, 60 } }
                                 << QStringList { "#202126", "#1D1E23" };
        QTest::newRow("countdown") << "countdown" << QSize(200, 246) << QList<QPoint> { { 16, 232 } }
                                   << QStringList { "#24252B" };
        QTest::newRow("phone-preview") << "phone-preview" << QSize(360, 620) << QList<QPoint> { { 60, 12 } }
                                       << QStringList { "#25262C" };
        QTest::newRow("delete-box") << "delete-box" << QSize(400, 0) << QList<QPoint> { { 10, 10 }, { 10, 60 } }
                                    << QStringList { "#202126", "#1D1E23" };
    }

    // Each secondary window at its size (a height of 0: fitted to its text) in its colours.
    void secondaryWindows()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        QFETCH(QList<QPoint>, points);
        QFETCH(QStringList, colours);
        if ((kind == "review" || kind == "phone-preview") && scale() == 2)
            QSKIP("doubled, the window does not fit the 1080-pixel display");
        setPulseSinkTable(std::make_shared<PulseFakeSinkTable>(
            QList<PulseSink> { PulseSink { "speakers", "Built-in Audio", {} } }, QStringLiteral("speakers")));
        std::unique_ptr<QWidget> shown;
        if (kind == "about") {
            SCEndpoints endpoints;
            endpoints.webHost = QStringLiteral("https://zentravo.example");
            shown = std::make_unique<SCAboutWindow>(nullptr, endpoints);
        } else if (kind == "update") {
            shown = std::make_unique<SCUpgradeWindow>(nullptr, updateDocument(), SCEndpoints {});
        } else if (kind == "schedule") {
            shown = std::make_unique<SCScheduleWindow>(nullptr);
        } else if (kind == "review") {
            shown = std::make_unique<SCReviewAppPermissionsWindow>(nullptr);
        } else if (kind == "countdown") {
            auto countdown = std::make_unique<SCCountdownWidget>();
            countdown->startCountdown(10);
            shown = std::move(countdown);
        } else if (kind == "phone-preview") {
            shown = std::make_unique<SCPhonePreviewWindow>();
        } else if (kind == "message") {
            auto message = std::make_unique<SCMessageWindow>();
            message->setMessageType(SCMessageWindow::Information);
            message->setTitle(QStringLiteral("Screenshot"));
            message->setMessage(QStringLiteral("The screenshot was saved to ~/Pictures/Screenshot_2026.png"));
            message->setStandardButtons(SCMessageWindow::Ok);
            shown = std::move(message);
        } else {
            shown = std::make_unique<SCFileDeleteBox>(
                QStringLiteral("Do you want to delete this file?"), QStringLiteral("Delete file from disk as well."));
        }
        if (auto* message = qobject_cast<SCMessageWindow*>(shown.get()))
            message->adjustSize(); // as its run does
        const QImage image = showAndGrab(shown.get(), points.first(), QColor(colours.first()), kind);
        setPulseSinkTable(nullptr);
        QVERIFY(!image.isNull());
        QCOMPARE(image.width(), size.width() * scale());
        if (size.height() > 0)
            QCOMPARE(image.height(), size.height() * scale());
        if (kind == "about") {
            QVERIFY(image.height() < 264 * scale());
            // The card's colour reaches down to its bottom margin under the link, then the window's.
            auto* link = shown->findChild<QLabel*>(QStringLiteral("homeURLLabel"));
            const int linkBottom = link->mapTo(shown.get(), QPoint(0, link->height())).y();
            QCOMPARE(at(image, 20, linkBottom + 4), QColor("#23242A"));
            QCOMPARE(at(image, 20, shown->height() - 4), QColor("#191A1E"));
        }
        for (int i = 0; i < points.size(); ++i)
            QCOMPARE(at(image, points[i].x(), points[i].y()), QColor(colours[i]));
        // Texts are sized in pixels, as the design's points are on its own platform.
        for (const QLabel* label : shown->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty())
                QVERIFY2(label->font().pixelSize() > 0, qPrintable(kind + QStringLiteral(": ") + label->objectName()));
        }
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale()));
    QApplication::setApplicationName(QStringLiteral("Zentravo"));
    QApplication::setOrganizationName(QStringLiteral("Quilbern"));
    QApplication::setApplicationVersion(QStringLiteral("4.5.0"));
    SCSettingsFormat::install();
    QApplication app(argc, argv);
    LookDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-look-desktop.moc"
