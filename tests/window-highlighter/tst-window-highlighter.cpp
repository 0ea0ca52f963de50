// The window highlighter against a scripted desktop on an offscreen screen scaled by 2: the window
// list and pointer speak physical pixels, the highlighter and its signal logical ones.

#include "../mouse-tracker/fake-click-tap.h"
#include "overlays/sc-window-highlighter.h"
#include "platform/qhotkey-fake-backend.h"
#include "platform/window-list-fake.h"
#include "sc-test-env.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int kFollowWaitMs = 5000;
const QRect kUpperPhysical(200, 100, 600, 400);
const QRect kLowerPhysical(500, 300, 800, 600);
const QPoint kInsideBoth(600, 400);

}

class TestWindowHighlighter : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pointer_overStackedWindows_highlightsTopmostFrameInLogicalPixels_data();
    void pointer_overStackedWindows_highlightsTopmostFrameInLogicalPixels();
    void pointer_overOwnWindow_passesOverIt();
    void click_emitsBoundsReadAtTheClick();
    void clicks_thatPickNothing_emitNothing_data();
    void clicks_thatPickNothing_emitNothing();
    void escape_cancelsOnce_andHidesBeforeSignal();
    void cancel_whileHidden_doesNothing();
    void showAgain_startsOneTapAndOneGrab();
    void withoutCompositor_onlyTheOutlineIsShown();

private:
    WindowHighlighter& highlighter();
    bool waitForGeometry(const QRect& logical);

    SCFakeWindowList* desktop_ = nullptr;
    FakeClickTapFactory taps_;
    std::unique_ptr<QHotkeyFakeBackend> keys_;
    std::unique_ptr<WindowHighlighter> highlighter_;
};

void TestWindowHighlighter::init()
{
    keys_ = std::make_unique<QHotkeyFakeBackend>();
    taps_ = FakeClickTapFactory();
    auto desktop = std::make_unique<SCFakeWindowList>();
    desktop_ = desktop.get();
    desktop_->setWindows({ { 11, kUpperPhysical, "upper" }, { 12, kLowerPhysical, "lower" } });
    desktop_->setPointer(kInsideBoth);
    highlighter_ = std::make_unique<WindowHighlighter>(std::move(desktop), taps_.factory());
}

void TestWindowHighlighter::cleanup()
{
    highlighter_.reset();
    keys_.reset();
}

WindowHighlighter& TestWindowHighlighter::highlighter()
{
    return *highlighter_;
}

bool TestWindowHighlighter::waitForGeometry(const QRect& logical)
{
    const bool reached = SCTestEnv::waitFor([&] { return highlighter().geometry() == logical; }, kFollowWaitMs);
    if (!reached)
        qWarning() << "highlight" << highlighter().geometry() << "expected" << logical;
    return reached;
}

void TestWindowHighlighter::pointer_overStackedWindows_highlightsTopmostFrameInLogicalPixels_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("overlap: the upper window") << kInsideBoth << QRect(100, 50, 300, 200);
    QTest::newRow("lower window only") << QPoint(1200, 800) << QRect(250, 150, 400, 300);
    QTest::newRow("upper window's bottom-right pixel") << QPoint(799, 499) << QRect(100, 50, 300, 200);
}

void TestWindowHighlighter::pointer_overStackedWindows_highlightsTopmostFrameInLogicalPixels()
{
    QFETCH(QPoint, pointer);
    QFETCH(QRect, expected);
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    desktop_->setPointer(pointer);
    highlighter().show();
    QVERIFY(waitForGeometry(expected));
}

void TestWindowHighlighter::pointer_overOwnWindow_passesOverIt()
{
    highlighter().show();
    QVERIFY(waitForGeometry(QRect(100, 50, 300, 200)));
    // The highlighter itself is now the topmost window of the desktop; it must never pick itself.
    desktop_->setWindows({ { quint64(highlighter().winId()), kUpperPhysical, "highlighter" },
        { 12, kLowerPhysical, "lower" } });
    desktop_->setPointer(QPoint(700, 450));
    QVERIFY(waitForGeometry(QRect(250, 150, 400, 300)));
}

void TestWindowHighlighter::click_emitsBoundsReadAtTheClick()
{
    QSignalSpy clicked(&highlighter(), &WindowHighlighter::windowClicked);
    highlighter().show();
    QVERIFY(waitForGeometry(QRect(100, 50, 300, 200)));
    QVERIFY(taps_.last && taps_.last->running());

    // The upper window moves; the click comes before the next poll.
    desktop_->setWindows({ { 11, QRect(400, 200, 600, 400), "upper" }, { 12, kLowerPhysical, "lower" } });
    taps_.last->press(kInsideBoth, SCClickTap::Left);
    QCoreApplication::sendPostedEvents(); // presses are handled once the tap's own signal has returned
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.at(0).at(2).toRect(), QRect(200, 100, 300, 200));
    QCOMPARE(clicked.at(0).at(1).value<QScreen*>(), QGuiApplication::primaryScreen());
    QVERIFY(highlighter().isVisible()); // the receiver hides it, not the highlighter
}

void TestWindowHighlighter::clicks_thatPickNothing_emitNothing_data()
{
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<int>("button");
    QTest::newRow("right button") << kInsideBoth << int(SCClickTap::Right);
    QTest::newRow("other button") << kInsideBoth << int(SCClickTap::Other);
    QTest::newRow("left on the bare desktop") << QPoint(1500, 50) << int(SCClickTap::Left);
}

void TestWindowHighlighter::clicks_thatPickNothing_emitNothing()
{
    QFETCH(QPoint, position);
    QFETCH(int, button);
    QSignalSpy clicked(&highlighter(), &WindowHighlighter::windowClicked);
    highlighter().show();
    QVERIFY(taps_.last);
    taps_.last->press(position, SCClickTap::Button(button));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(clicked.size(), 0);
    QVERIFY(highlighter().isVisible());
}

void TestWindowHighlighter::escape_cancelsOnce_andHidesBeforeSignal()
{
    bool visibleAtSignal = true;
    connect(&highlighter(), &WindowHighlighter::cancelled, this, [&] { visibleAtSignal = highlighter().isVisible(); });
    QSignalSpy cancelled(&highlighter(), &WindowHighlighter::cancelled);
    highlighter().show();
    QVERIFY(keys_->trigger(QKeySequence(Qt::Key_Escape)));
    QVERIFY(keys_->trigger(QKeySequence(Qt::Key_Escape)));
    QCOMPARE(cancelled.size(), 0); // queued, after the key handler returned
    QVERIFY(SCTestEnv::waitFor([&] { return !cancelled.isEmpty(); }, kFollowWaitMs));
    QCoreApplication::processEvents();
    QCOMPARE(cancelled.size(), 1);
    QVERIFY(!visibleAtSignal);
    QVERIFY(keys_->grabbed().isEmpty());
    QVERIFY(!taps_.last);
}

void TestWindowHighlighter::cancel_whileHidden_doesNothing()
{
    QSignalSpy cancelled(&highlighter(), &WindowHighlighter::cancelled);
    highlighter().cancel();
    highlighter().show();
    highlighter().hide();
    highlighter().cancel();
    QCOMPARE(cancelled.size(), 0);
}

void TestWindowHighlighter::showAgain_startsOneTapAndOneGrab()
{
    highlighter().show();
    highlighter().hide();
    highlighter().show();
    QCOMPARE(taps_.created, 2);
    QVERIFY(taps_.last && taps_.last->running() && taps_.last->holdingPointer());
    QCOMPARE(keys_->grabbed(), QList<QKeySequence> { QKeySequence(Qt::Key_Escape) });
}

void TestWindowHighlighter::withoutCompositor_onlyTheOutlineIsShown()
{
    desktop_->setCompositorActive(false);
    highlighter().show();
    QVERIFY(waitForGeometry(QRect(100, 50, 300, 200)));
    const QRegion mask = highlighter().mask();
    QVERIFY(mask.contains(QPoint(0, 0)));
    QVERIFY(mask.contains(QPoint(299, 199)));
    QVERIFY(mask.contains(QPoint(150, 1)));
    QVERIFY(!mask.contains(QPoint(150, 100)));

    highlighter().hide();
    desktop_->setCompositorActive(true);
    highlighter().show();
    QVERIFY(highlighter().mask().isEmpty());
}

int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestWindowHighlighter test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst-window-highlighter.moc"
