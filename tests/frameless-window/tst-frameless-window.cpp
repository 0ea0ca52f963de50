// Frameless windows on a real X display: title-bar moves, clickable title-bar controls and the
// window buttons the agent adds.

#include "platform/qwk-widget-window-agent.h"
#include "sc-test-env.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleHints>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kUiWaitMs = 5000;
constexpr int kExposeWaitMs = 15000; // the window manager maps windows slowly on a loaded machine

bool xdotool(const QStringList& arguments)
{
    return SCTestEnv::run(QStringLiteral("xdotool"), arguments) == 0;
}

bool moveMouse(const QPoint& global)
{
    return xdotool({ QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()) });
}

bool clickAt(const QPoint& global)
{
    return xdotool({ QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
        QStringLiteral("click"), QStringLiteral("1") });
}


QPoint centreOf(const QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// Counts presses and moves that reach a widget, whoever handles them afterwards.
class PressCounter : public QObject {
public:
    int presses = 0;
    int moves = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        else if (event->type() == QEvent::MouseMove)
            ++moves;
        return false;
    }
};

// Counts key presses that reach a window.
class KeyCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

// A window like the program's: a title bar with a centred title and a clickable button on the right.
struct TestWindow {
    QMainWindow window;
    QWidget* titleBar = nullptr;
    QLabel* title = nullptr;
    QPushButton* menuButton = nullptr;
    QWK::WidgetWindowAgent* agent = nullptr;

    TestWindow()
    {
        auto* central = new QWidget;
        auto* column = new QVBoxLayout(central);
        column->setContentsMargins(0, 0, 0, 0);
        titleBar = new QWidget;
        titleBar->setObjectName(QStringLiteral("titleFrame"));
        titleBar->setFixedHeight(40);
        auto* row = new QHBoxLayout(titleBar);
        title = new QLabel(QStringLiteral("Zentravo"));
        title->setAlignment(Qt::AlignCenter);
        row->addWidget(title, 1);
        menuButton = new QPushButton(QStringLiteral("Menu"));
        row->addWidget(menuButton);
        column->addWidget(titleBar);
        column->addStretch();
        window.setCentralWidget(central);
        window.resize(480, 320);
        window.move(200, 200);

        agent = new QWK::WidgetWindowAgent(&window);
        agent->setup(&window);
        agent->setTitleBar(titleBar);
        agent->setHitTestVisible(menuButton);
    }

    bool showAndWait()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window, kExposeWaitMs);
    }
};

bool windowManagerRuns()
{
    QString output;
    return SCTestEnv::run(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") },
               &output)
        == 0
        && output.contains(QStringLiteral("window id"));
}

} // namespace

class FramelessWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void setup_removesFrameOnce();
    void titleBarDrag_movesWindow();
    void titleClick_leavesWindowInPlaceAndKeysWithIt();
    void hitTestVisibleButton_getsClickAndKeepsWindowInPlace();
    void closeButton_closesWindow();
    void minimizeButton_minimizesWindow();
    void dialog_getsCloseButtonOnly();
    void windowWithoutTitleBar_stillGetsWindowButtons();
};

void FramelessWindowTest::setup_removesFrameOnce()
{
    QWidget window;
    QWK::WidgetWindowAgent agent(&window);
    QVERIFY(!agent.setup(nullptr));
    QVERIFY(agent.setup(&window));
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!agent.setup(&window));
    QCOMPARE(window.findChildren<QToolButton*>(QStringLiteral("qwkCloseButton")).size(), 1);
}

void FramelessWindowTest::titleBarDrag_movesWindow()
{
    // The "-nowm" run covers the agent's own moving, the other the window manager's.
    QCOMPARE(windowManagerRuns(), !SCTestEnv::sandbox().endsWith(QStringLiteral("-nowm")));

    TestWindow w;
    PressCounter counter;
    w.titleBar->installEventFilter(&counter);
    QVERIFY(w.showAndWait());
    const QPoint before = w.window.pos();

    // Grab the title text, not the empty bar: presses on plain children must move the window too.
    const QPoint start = centreOf(w.title);
    QVERIFY(moveMouse(start));
    QVERIFY(xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") }));
    QVERIFY(SCTestEnv::waitFor([&] { return counter.presses == 1; }, kUiWaitMs));
    // The move starts once the pointer has travelled the drag distance: the window manager's move
    // follows it from there, the agent's own from the press.
    const QPoint firstStep(QGuiApplication::styleHints()->startDragDistance(), 0);
    QVERIFY(moveMouse(start + firstStep));
    QVERIFY(SCTestEnv::waitFor([&] { return counter.moves >= 1; }, kUiWaitMs));
    const QPoint trail = windowManagerRuns() ? firstStep : QPoint();

    // The window manager takes the pointer over at its own pace: keep nudging it toward the target
    // until the X server reports the window there (the toolkit learns of it when the move ends).
    const QPoint delta(150, 90);
    int step = 0;
    const auto isAtTarget = [&](const QPoint& pos) {
        const QPoint d = pos - before + trail;
        return qAbs(d.x() - delta.x()) <= 2 && qAbs(d.y() - delta.y()) <= 2;
    };
    const bool moved = SCTestEnv::waitFor(
        [&] {
            moveMouse(start + delta + QPoint(0, step++ % 2));
            return isAtTarget(SCTestEnv::xWindowPosition(w.window.winId()));
        },
        kUiWaitMs);
    moveMouse(start + delta);
    QVERIFY(xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") }));
    QVERIFY2(moved, "the X window never reached the target");
    QVERIFY(SCTestEnv::waitFor([&] { return isAtTarget(w.window.pos()); }, kUiWaitMs));
}

void FramelessWindowTest::titleClick_leavesWindowInPlaceAndKeysWithIt()
{
    TestWindow w;
    KeyCounter keys;
    w.window.installEventFilter(&keys);
    QVERIFY(w.showAndWait());
    const QPoint before = SCTestEnv::xWindowPosition(w.window.winId());
    const QPoint qtBefore = w.window.pos();

    // Press and release on the title text, then move away: the window stays, and a key pressed now
    // reaches it (a window manager left moving the window would hold the keyboard).
    const QPoint start = centreOf(w.title);
    QVERIFY(clickAt(start));
    QVERIFY(moveMouse(start + QPoint(150, 90)));
    QVERIFY(moveMouse(start + QPoint(170, 110)));
    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("x") }));
    QVERIFY(SCTestEnv::waitFor([&] { return keys.presses == 1; }, kUiWaitMs));
    QCOMPARE(SCTestEnv::xWindowPosition(w.window.winId()), before);
    QCOMPARE(w.window.pos(), qtBefore);
}

void FramelessWindowTest::hitTestVisibleButton_getsClickAndKeepsWindowInPlace()
{
    TestWindow w;
    QVERIFY(w.showAndWait());
    QSignalSpy clicked(w.menuButton, &QPushButton::clicked);
    const QPoint before = w.window.pos();

    QVERIFY(clickAt(centreOf(w.menuButton)));
    QVERIFY(SCTestEnv::waitFor([&] { return clicked.size() == 1; }, kUiWaitMs));
    QCOMPARE(w.window.pos(), before);
}

void FramelessWindowTest::closeButton_closesWindow()
{
    TestWindow w;
    QVERIFY(w.showAndWait());
    auto* close = w.window.findChild<QToolButton*>(QStringLiteral("qwkCloseButton"));
    QVERIFY(close);
    QVERIFY(close->isVisible());
    QCOMPARE(close->window(), &w.window);
    QVERIFY(w.titleBar->isAncestorOf(close));

    QVERIFY(clickAt(centreOf(close)));
    QVERIFY(SCTestEnv::waitFor([&] { return !w.window.isVisible(); }, kUiWaitMs));
}

void FramelessWindowTest::minimizeButton_minimizesWindow()
{
    TestWindow w;
    QVERIFY(w.showAndWait());
    auto* minimize = w.window.findChild<QToolButton*>(QStringLiteral("qwkMinimizeButton"));
    QVERIFY(minimize);

    QVERIFY(clickAt(centreOf(minimize)));
    QVERIFY(SCTestEnv::waitFor([&] { return w.window.isMinimized(); }, kUiWaitMs));
}

void FramelessWindowTest::dialog_getsCloseButtonOnly()
{
    QDialog dialog;
    auto* agent = new QWK::WidgetWindowAgent(&dialog);
    QVERIFY(agent->setup(&dialog));
    QVERIFY(dialog.findChild<QToolButton*>(QStringLiteral("qwkCloseButton")));
    QVERIFY(!dialog.findChild<QToolButton*>(QStringLiteral("qwkMinimizeButton")));
}

void FramelessWindowTest::windowWithoutTitleBar_stillGetsWindowButtons()
{
    QWidget window;
    window.resize(300, 200);
    auto* agent = new QWK::WidgetWindowAgent(&window);
    QVERIFY(agent->setup(&window));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kUiWaitMs));
    auto* close = window.findChild<QToolButton*>(QStringLiteral("qwkCloseButton"));
    QVERIFY(close && close->isVisible());
    QCOMPARE(close->parentWidget()->parentWidget(), &window);

    QVERIFY(clickAt(centreOf(close)));
    QVERIFY(SCTestEnv::waitFor([&] { return !window.isVisible(); }, kUiWaitMs));
}

QTEST_MAIN(FramelessWindowTest)
#include "tst-frameless-window.moc"
