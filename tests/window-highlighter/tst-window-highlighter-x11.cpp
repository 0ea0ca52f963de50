// The window highlighter on Xvfb with the real window list, click tap and Escape grab, driven by
// xdotool. Two windows of a helper stand at known places, the upper one overlapping the lower one.
// The same program runs with openbox, with openbox and the toolkit scaling by 2, and without a
// window manager (its sandbox name tells which).

#include "overlays/sc-window-highlighter.h"
#include "sc-test-env.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int kWaitMs = 5000;
const QColor kUpperColour(20, 60, 200);
const QPoint kBareDesktop(50, 500); // outside both windows, on screen also when the toolkit scales by 2

int toolkitScale()
{
    return SCTestEnv::sandbox().endsWith(QStringLiteral("-scaled")) ? 2 : 1;
}

bool windowManaged()
{
    return !SCTestEnv::sandbox().endsWith(QStringLiteral("-nowm"));
}

// Moves the pointer to a logical point.
bool movePointer(const QPoint& logical)
{
    const QPoint physical = logical * toolkitScale();
    return SCTestEnv::xdotool({ "mousemove", QString::number(physical.x()), QString::number(physical.y()) });
}

class HelperWindow : public QWidget {
public:
    int presses = 0;
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        ++releases;
        event->accept();
    }
};

}

class TestWindowHighlighterX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hover_highlightsTheFrameOfTheWindowUnderThePointer();
    void clicks_eachPickOnce_andReachNoWindow();
    void highlightedWindowGone_theHighlightGoesWithIt();
    void escape_cancels();
    void withoutCompositor_theWindowStaysVisibleInsideTheOutline();

private:
    bool waitForHighlight(const QRect& expected);

    HelperWindow lower_;
    HelperWindow upper_;
    std::unique_ptr<WindowHighlighter> highlighter_;
};

void TestWindowHighlighterX11::initTestCase()
{
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), qreal(toolkitScale()));
    for (HelperWindow* window : { &lower_, &upper_ }) {
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, window == &upper_ ? kUpperColour : Qt::white);
        window->setPalette(palette);
        window->setAutoFillBackground(true);
    }
    lower_.setWindowTitle(QStringLiteral("lower"));
    lower_.setGeometry(400, 300, 600, 400);
    upper_.setWindowTitle(QStringLiteral("upper"));
    upper_.setGeometry(200, 150, 500, 300);
    lower_.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lower_));
    upper_.show();
    QVERIFY(QTest::qWaitForWindowExposed(&upper_));
    upper_.raise();
    if (windowManaged()) {
        // The window manager's decorations make the frame larger than the window.
        QVERIFY(SCTestEnv::waitFor([&] { return upper_.frameGeometry() != upper_.geometry(); }, kWaitMs));
        QVERIFY(SCTestEnv::waitFor([&] { return lower_.frameGeometry() != lower_.geometry(); }, kWaitMs));
    }
}

void TestWindowHighlighterX11::init()
{
    highlighter_ = std::make_unique<WindowHighlighter>();
    lower_.presses = upper_.presses = 0;
}

void TestWindowHighlighterX11::cleanup()
{
    highlighter_.reset();
}

bool TestWindowHighlighterX11::waitForHighlight(const QRect& expected)
{
    const bool reached = SCTestEnv::waitFor(
        [&] { return highlighter_->isVisible() && highlighter_->geometry() == expected; }, kWaitMs);
    if (!reached)
        qWarning() << "highlight" << highlighter_->geometry() << "expected" << expected;
    return reached;
}

void TestWindowHighlighterX11::hover_highlightsTheFrameOfTheWindowUnderThePointer()
{
    QVERIFY(movePointer(QPoint(500, 350))); // inside both windows
    highlighter_->show();
    QVERIFY(waitForHighlight(upper_.frameGeometry()));
    QVERIFY(movePointer(QPoint(900, 600))); // the lower window only
    QVERIFY(waitForHighlight(lower_.frameGeometry()));
    QVERIFY(movePointer(kBareDesktop));
    QTest::qWait(100); // a few pointer polls: over the bare desktop the highlight stays where it was
    QCOMPARE(highlighter_->geometry(), lower_.frameGeometry());
    QVERIFY(movePointer(QPoint(500, 350)));
    QVERIFY(waitForHighlight(upper_.frameGeometry()));
}

// Picks as the program makes them: the receiver hides the highlighter from within windowClicked,
// which stops the click tap inside its own signal. The picking click, press and release, reaches no
// window; after the pick the pointer is free again.
void TestWindowHighlighterX11::clicks_eachPickOnce_andReachNoWindow()
{
    QSignalSpy clicked(highlighter_.get(), &WindowHighlighter::windowClicked);
    connect(highlighter_.get(), &WindowHighlighter::windowClicked, highlighter_.get(), &QWidget::hide);
    QVERIFY(movePointer(QPoint(500, 350)));
    for (int pick = 1; pick <= 4; ++pick) {
        highlighter_->show();
        QVERIFY(waitForHighlight(upper_.frameGeometry()));
        QVERIFY(SCTestEnv::xdotool({ "click", "1" }));
        QVERIFY(SCTestEnv::waitFor([&] { return clicked.size() == pick && !highlighter_->isVisible(); }, kWaitMs));
        QCOMPARE(clicked.last().at(2).toRect(), upper_.frameGeometry());
    }
    QCOMPARE(clicked.at(0).at(1).value<QScreen*>(), QGuiApplication::primaryScreen());
    QVERIFY(!clicked.at(0).at(0).toString().isEmpty());

    // Not picking, a click reaches the window: the pointer was let go.
    QVERIFY(SCTestEnv::xdotool({ "click", "1" }));
    QVERIFY(SCTestEnv::waitFor([&] { return upper_.releases == 1; }, kWaitMs));
    QCOMPARE(upper_.presses, 1);
    QCOMPARE(lower_.presses + lower_.releases, 0);
    QCOMPARE(clicked.size(), 4);
}

// The window under the highlight closes (the pointer then rests on the bare desktop): its frame does
// not stay on screen; the highlight is the small square around the pointer again.
void TestWindowHighlighterX11::highlightedWindowGone_theHighlightGoesWithIt()
{
    QWidget closing;
    closing.setGeometry(750, 100, 150, 100); // clear of both windows, on screen also when the toolkit scales by 2
    closing.show();
    QVERIFY(QTest::qWaitForWindowExposed(&closing));
    QVERIFY(movePointer(QPoint(825, 150)));
    highlighter_->show();
    QVERIFY(waitForHighlight(closing.frameGeometry()));
    closing.hide();
    QVERIFY(SCTestEnv::waitFor([&] { return highlighter_->geometry() == QRect(775, 100, 100, 100); }, kWaitMs));
}

void TestWindowHighlighterX11::escape_cancels()
{
    QSignalSpy cancelled(highlighter_.get(), &WindowHighlighter::cancelled);
    QVERIFY(movePointer(QPoint(500, 350)));
    highlighter_->show();
    QVERIFY(waitForHighlight(upper_.frameGeometry()));
    QVERIFY(SCTestEnv::xdotool({ "key", "Escape" }));
    QVERIFY(SCTestEnv::waitFor([&] { return !cancelled.isEmpty(); }, kWaitMs));
    QVERIFY(!highlighter_->isVisible());

    // Hidden, the highlighter no longer holds Escape: another press changes nothing.
    QVERIFY(SCTestEnv::xdotool({ "key", "Escape" }));
    QCoreApplication::processEvents();
    QCOMPARE(cancelled.size(), 1);
}

void TestWindowHighlighterX11::withoutCompositor_theWindowStaysVisibleInsideTheOutline()
{
    // No compositing manager runs here, so translucency is not drawn: only the outline may cover the window.
    QVERIFY(movePointer(QPoint(500, 350)));
    highlighter_->show();
    QVERIFY(waitForHighlight(upper_.frameGeometry()));
    QVERIFY(movePointer(kBareDesktop)); // keep the cursor out of the picture
    const QRect frame = upper_.frameGeometry();
    const QPoint inside = upper_.geometry().center();
    const QPoint border(frame.center().x(), frame.top());
    QImage screen;
    QVERIFY(SCTestEnv::waitFor(
        [&] {
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return screen.pixelColor(border * toolkitScale()).red() > 200;
        },
        kWaitMs));
    QCOMPARE(screen.pixelColor(inside * toolkitScale()), kUpperColour);
}

int main(int argc, char** argv)
{
    if (toolkitScale() != 1)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(toolkitScale()));
    QApplication app(argc, argv);
    TestWindowHighlighterX11 test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst-window-highlighter-x11.moc"
