// The settings window on Xvfb with openbox, driven by xdotool.

#include "foundation/sc-settings-format.h"
#include "sc-test-env.h"
#include "windows/sc-mouse-effect-preview.h"
#include "windows/sc-settings-window.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

constexpr int kUiWaitMs = 5000;
constexpr int kExposeWaitMs = 15000; // the window manager maps windows slowly on a loaded machine

bool xdotool(const QStringList& arguments)
{
    return SCTestEnv::run(QStringLiteral("xdotool"), arguments) == 0;
}

QPoint centreOf(const QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

bool moveMouse(const QPoint& global)
{
    return xdotool({ QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()) });
}

bool clickAt(const QPoint& global, int button = 1)
{
    return moveMouse(global) && xdotool({ QStringLiteral("click"), QString::number(button) });
}


void prepareStore()
{
    QSettings settings;
    settings.clear();
    const QString home = SCTestEnv::sandbox() + QStringLiteral("/home");
    settings.setValue(QStringLiteral("recording/saveLocation"), home + QStringLiteral("/Videos"));
    settings.setValue(QStringLiteral("screenshot/saveLocation"), home + QStringLiteral("/Pictures"));
    settings.setValue(QStringLiteral("recording/format"), QStringLiteral("MP4"));
    settings.setValue(QStringLiteral("mouse/showCursor"), true);
    settings.setValue(QStringLiteral("mouse/showHighlight"), true);
    const QList<QPair<const char*, const char*>> shortcuts = { { "hotkeys/recording", "F9" },
        { "hotkeys/screenshot", "F10" }, { "hotkeys/recordRegion", "Alt+F9" }, { "hotkeys/recordWindow", "Shift+F9" },
        { "hotkeys/recordFullScreen", "Ctrl+F9" }, { "hotkeys/screenshotFullScreen", "Ctrl+F10" },
        { "hotkeys/screenshotWindow", "Alt+F10" } };
    for (const auto& [key, value] : shortcuts)
        settings.setValue(QLatin1String(key), QLatin1String(value));
    settings.sync();
}

// The grab helper: another X client holding Ctrl+<key> until it is stopped.
class OtherClient {
public:
    QString start(const QString& keysym)
    {
        m_process.start(QStringLiteral(GRAB_HELPER), { keysym });
        if (!m_process.waitForStarted(kUiWaitMs))
            return QStringLiteral("not started");
        SCTestEnv::waitFor([&] { return m_process.canReadLine(); }, kUiWaitMs);
        return QString::fromLatin1(m_process.readLine()).trimmed();
    }
    ~OtherClient()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kUiWaitMs)) {
            m_process.kill();
            m_process.waitForFinished(kUiWaitMs);
        }
    }

private:
    QProcess m_process;
};

struct OpenWindow {
    std::unique_ptr<SCSettingsWindow> window = std::make_unique<SCSettingsWindow>(QStringList {}, nullptr);

    bool show()
    {
        window->move(200, 150);
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowExposed(window.get(), kExposeWaitMs);
    }
    template <typename T>
    T* child(const QString& name) const
    {
        return window->findChild<T*>(name);
    }
    QKeySequenceEdit* editor(SCHotkeys::Action action) const
    {
        return child<QKeySequenceEdit>(QStringLiteral("hotkeyEdit%1").arg(static_cast<int>(action)));
    }
    QLabel* errorLine() const
    {
        return child<QLabel>(QStringLiteral("hotkeyErrorLabel"));
    }
    bool openPage(const QString& tab, int page) const
    {
        return clickAt(centreOf(child<QPushButton>(tab)))
            && SCTestEnv::waitFor(
                [&] { return child<QStackedWidget>(QStringLiteral("settingsPages"))->currentIndex() == page; },
                kUiWaitMs);
    }
    // Clicks the editor and waits until it has the keyboard focus.
    bool focusEditor(SCHotkeys::Action action) const
    {
        QKeySequenceEdit* edit = editor(action);
        return clickAt(centreOf(edit)) && SCTestEnv::waitFor([&] { return edit->hasFocus(); }, kUiWaitMs);
    }
};

QString screenshotFolder()
{
    const QString folder = SCTestEnv::sandbox() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder;
}

// Whether the screen shows strokes inside `widget`: pixels that stand out from its colour at a corner.
bool inkedOnScreen(const QWidget* widget)
{
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height())
                             .toImage();
    const QColor ground = image.pixelColor(1, 1);
    int strokes = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            strokes += qAbs(c.red() - ground.red()) + qAbs(c.green() - ground.green()) + qAbs(c.blue() - ground.blue()) > 90;
        }
    return strokes >= 6;
}

bool saveScreenshot(const QWidget* window, const QString& name)
{
    QCoreApplication::processEvents();
    const QRect frame = window->frameGeometry();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    return !shot.isNull() && shot.save(screenshotFolder() + QLatin1Char('/') + name);
}

}

class SettingsWindowDesktopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        prepareStore();
    }

    void typedShortcut_acceptedAtOnceAndSaved();
    void combinationHeldElsewhere_isReported();
    void closeButton_actsAsCancel();
    void titleBarDrag_movesOnlyWithLeftButton();
    void previewClicks_drawRingsThere();
    void screenshots_ofEveryPageAndTheDialog();
};

void SettingsWindowDesktopTest::typedShortcut_acceptedAtOnceAndSaved()
{
    OpenWindow w;
    QVERIFY(w.show());
    QVERIFY(w.openPage(QStringLiteral("hotkeysSettingsTab"), 3));
    QVERIFY(w.focusEditor(SCHotkeys::RecordWindow));
    int finished = 0;
    connect(w.editor(SCHotkeys::RecordWindow), &QKeySequenceEdit::editingFinished, this, [&] { ++finished; });

    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("F5") }));
    QVERIFY(SCTestEnv::waitFor([&] { return finished > 0; }, kUiWaitMs));
    QCOMPARE(w.editor(SCHotkeys::RecordWindow)->keySequence(), QKeySequence(Qt::Key_F5));
    QVERIFY(w.errorLine()->isHidden());

    QSignalSpy updated(w.window.get(), &SCSettingsWindow::updateSettings);
    QVERIFY(clickAt(centreOf(w.child<QPushButton>(QStringLiteral("saveSettingsButton")))));
    QVERIFY(SCTestEnv::waitFor([&] { return updated.size() == 1; }, kUiWaitMs));
    QCOMPARE(QSettings().value(QStringLiteral("hotkeys/recordWindow")).toString(), QStringLiteral("F5"));
}

void SettingsWindowDesktopTest::combinationHeldElsewhere_isReported()
{
    OtherClient other;
    QCOMPARE(other.start(QStringLiteral("0xffc4")), QStringLiteral("grabbed")); // XK_F7
    OpenWindow w;
    QVERIFY(w.show());
    QVERIFY(w.openPage(QStringLiteral("hotkeysSettingsTab"), 3));
    QVERIFY(w.focusEditor(SCHotkeys::RegionScreenshot));

    // The other client's passive grab would take the keys before any window sees them; while the
    // editor holds the keyboard, the server hands them to it, as a user's keys reach a focused editor.
    w.editor(SCHotkeys::RegionScreenshot)->grabKeyboard();
    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+F7") }));
    QVERIFY(SCTestEnv::waitFor([&] { return !w.errorLine()->isHidden(); }, kUiWaitMs));
    QCOMPARE(w.errorLine()->text(), QStringLiteral("Ctrl+F7: Another app or the system is already using this shortcut."));
    QCOMPARE(w.editor(SCHotkeys::RegionScreenshot)->keySequence(), QKeySequence(Qt::Key_F10));
    w.editor(SCHotkeys::RegionScreenshot)->releaseKeyboard();
}

void SettingsWindowDesktopTest::closeButton_actsAsCancel()
{
    OpenWindow w;
    QVERIFY(w.show());
    w.child<QComboBox>(QStringLiteral("recordingFormatComboBox"))->setCurrentIndex(2);
    QSignalSpy updated(w.window.get(), &SCSettingsWindow::updateSettings);
    QVERIFY(clickAt(centreOf(w.child<QToolButton>(QStringLiteral("qwkCloseButton")))));
    QVERIFY(SCTestEnv::waitFor([&] { return !w.window->isVisible(); }, kUiWaitMs));
    QCOMPARE(updated.size(), 0);
    QCOMPARE(QSettings().value(QStringLiteral("recording/format")).toString(), QStringLiteral("MP4"));
}

void SettingsWindowDesktopTest::titleBarDrag_movesOnlyWithLeftButton()
{
    OpenWindow w;
    QVERIFY(w.show());
    QWidget* title = w.child<QLabel>(QStringLiteral("settingLabel"));
    const QPoint delta(120, 70);

    const auto drag = [&](int button) {
        const QPoint start = centreOf(title);
        const QPoint before = SCTestEnv::xWindowPosition(w.window->winId());
        moveMouse(start);
        xdotool({ QStringLiteral("mousedown"), QString::number(button) });
        // Small steps, as a hand moves: each motion event moves the window by the pointer's way.
        for (int i = 1; i <= 6; ++i) {
            moveMouse(start + delta * i / 6);
            QTest::qWait(20);
        }
        xdotool({ QStringLiteral("mouseup"), QString::number(button) });
        return before;
    };

    const QPoint before = drag(1);
    QVERIFY2(SCTestEnv::waitFor([&] { return SCTestEnv::xWindowPosition(w.window->winId()) - before == delta; }, kUiWaitMs),
        qPrintable(QStringLiteral("moved by %1,%2")
                       .arg((SCTestEnv::xWindowPosition(w.window->winId()) - before).x())
                       .arg((SCTestEnv::xWindowPosition(w.window->winId()) - before).y())));

    const QPoint afterLeft = drag(3);
    // A marker after the right drag: the pointer onto a page tab, seen once the drag's own motion
    // has been handled; a move the drag asked for was asked before it.
    auto* tab = w.child<QPushButton>(QStringLiteral("mouseSettingsTab"));
    QVERIFY(moveMouse(centreOf(tab)));
    QVERIFY(SCTestEnv::waitFor([&] { return tab->underMouse(); }, kUiWaitMs));
    QCOMPARE(SCTestEnv::xWindowPosition(w.window->winId()), afterLeft);
}

void SettingsWindowDesktopTest::previewClicks_drawRingsThere()
{
    OpenWindow w;
    QVERIFY(w.show());
    QVERIFY(w.openPage(QStringLiteral("mouseSettingsTab"), 2));
    auto* preview = w.window->findChild<SCMouseEffectPreview*>();
    QVERIFY(preview && preview->isVisible());

    const QPoint local(preview->width() / 3, preview->height() / 2);
    QVERIFY(clickAt(preview->mapToGlobal(local), 1));
    QVERIFY(SCTestEnv::waitFor(
        [&] {
            for (const auto& ring : preview->liveRings())
                if (!ring.automatic && !ring.right && ring.pos.toPoint() == local)
                    return true;
            return false;
        },
        kUiWaitMs));
    QVERIFY(clickAt(preview->mapToGlobal(local + QPoint(20, 10)), 3));
    QVERIFY(SCTestEnv::waitFor(
        [&] {
            for (const auto& ring : preview->liveRings())
                if (!ring.automatic && ring.right && ring.pos.toPoint() == local + QPoint(20, 10))
                    return true;
            return false;
        },
        kUiWaitMs));
}

void SettingsWindowDesktopTest::screenshots_ofEveryPageAndTheDialog()
{
    OpenWindow w;
    QVERIFY(w.show());
    const QString home = SCTestEnv::sandbox() + QStringLiteral("/home");
    const auto lineText = [&](const char* name) { return w.child<QLineEdit>(QLatin1String(name))->text(); };
    const auto switchOn = [&](const char* name) { return w.child<QWidget>(QLatin1String(name))->property("checked").toBool(); };
    // Each page with the stored settings it shows, and the controls that carry them.
    struct Page {
        QString tab;
        int index;
        std::function<bool()> showsTheStore;
        QStringList controls;
    };
    const QList<Page> pages = {
        { QStringLiteral("recordingSettingsTab"), 0,
            [&] {
                return w.child<QComboBox>(QStringLiteral("recordingFormatComboBox"))->currentText() == QStringLiteral("MP4")
                    && lineText("recordingFileLocationLE") == home + QStringLiteral("/Videos");
            },
            { QStringLiteral("recordingFormatComboBox"), QStringLiteral("recordingFileLocationLE"),
                QStringLiteral("recordingCountdownComboBox") } },
        { QStringLiteral("screenshotSettingsTab"), 1,
            [&] { return lineText("screenshotFileLocationLE") == home + QStringLiteral("/Pictures"); },
            { QStringLiteral("screenshotFormatComboBox"), QStringLiteral("screenshotFileLocationLE") } },
        { QStringLiteral("mouseSettingsTab"), 2,
            [&] { return switchOn("showCursorCheckBox") && switchOn("highlightCursorCheckBox"); },
            { QStringLiteral("showCursorCheckBox"), QStringLiteral("highlightCursorCheckBox") } },
        { QStringLiteral("hotkeysSettingsTab"), 3,
            [&] {
                return w.editor(SCHotkeys::StartStopRecording)->keySequence() == QKeySequence(Qt::Key_F9)
                    && w.editor(SCHotkeys::RegionScreenshot)->keySequence() == QKeySequence(Qt::Key_F10)
                    && w.errorLine()->isHidden();
            },
            { QStringLiteral("hotkeyEdit%1").arg(int(SCHotkeys::StartStopRecording)),
                QStringLiteral("hotkeyEdit%1").arg(int(SCHotkeys::RegionScreenshot)) } },
    };
    for (const Page& page : pages) {
        QVERIFY(w.openPage(page.tab, page.index));
        moveMouse(QPoint(5, 5)); // no hover highlight in the picture
        QVERIFY2(page.showsTheStore(), qPrintable(page.tab));
        // The page's own controls are on screen and drawn; another page's are not.
        for (const QString& name : page.controls) {
            const QWidget* control = w.child<QWidget>(name);
            QVERIFY2(control && control->isVisible(), qPrintable(name));
            QVERIFY2(SCTestEnv::waitFor([&] { return inkedOnScreen(control); }, kUiWaitMs), qPrintable(name));
        }
        for (const Page& other : pages)
            for (const QString& name : other.controls)
                QVERIFY2(other.index == page.index || !w.child<QWidget>(name)->isVisible(), qPrintable(name));
        if (page.index == 2) {
            auto* preview = w.window->findChild<SCMouseEffectPreview*>();
            QVERIFY(preview && preview->isVisible());
        }
        QVERIFY(saveScreenshot(w.window.get(), QStringLiteral("settings-page-%1.png").arg(page.index)));
    }

    QVERIFY(w.openPage(QStringLiteral("recordingSettingsTab"), 0));
    // The dialog runs its own event loop: a timer takes the picture from inside it, then closes it.
    bool shot = false;
    QTimer poll;
    QDeadlineTimer deadline(kExposeWaitMs);
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = w.window->findChild<QDialog*>(QStringLiteral("advancedVideoDialog"));
        const bool exposed = dialog && dialog->isVisible() && dialog->windowHandle() && dialog->windowHandle()->isExposed();
        if (!exposed && !deadline.hasExpired())
            return;
        poll.stop();
        if (exposed)
            shot = saveScreenshot(dialog, QStringLiteral("advanced-video-dialog.png"));
        if (dialog)
            dialog->reject();
    });
    poll.start();
    QVERIFY(clickAt(centreOf(w.child<QPushButton>(QStringLiteral("advancedVideoButton")))));
    QVERIFY(SCTestEnv::waitFor([&] { return shot; }, kExposeWaitMs));
}

int main(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quilbern"));
    QCoreApplication::setApplicationName(QStringLiteral("Zentravo"));
    SCSettingsFormat::install();
    QApplication app(argc, argv);
    SettingsWindowDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-settings-window-desktop.moc"
