#include "sc-test-env.h"
#include "widgets/volume-control.h"
#include "widget-pixels.h"

#include <QTest>
#include <QThread>
#include <QTimer>

#include <limits>

namespace {

using Levels = VolumeControl::Levels;

const QColor kTrack(QStringLiteral("#343740"));
const QColor kGreen(QStringLiteral("#70B99B"));
const QColor kAmber(QStringLiteral("#C2A05D"));
const QColor kRed(QStringLiteral("#D65A53"));
// The main window's meter: 110 x 4 gives eight segments of 12 px with gaps of 2.
constexpr QSize kMeterSize(110, 4);
constexpr int kSegmentStride = 14;
constexpr int kSegmentWidth = 12;
constexpr float kNoLevel = std::numeric_limits<float>::infinity();
// Above 0 dBFS: a full bar. (An exact 0.0 everywhere would read as no signal at all.)
constexpr float kLoud = 1.0f;

Levels filled(float value)
{
    Levels levels;
    levels.fill(value);
    return levels;
}

Levels channels(std::initializer_list<float> values, float rest = -kNoLevel)
{
    Levels levels = filled(rest);
    std::copy(values.begin(), values.end(), levels.begin());
    return levels;
}

struct Meter {
    VolumeControl widget;
    explicit Meter(int channelCount = 8, bool inverting = true)
    {
        widget.resize(kMeterSize);
        widget.setChannelCount(channelCount);
        widget.setInverting(inverting);
        widget.setEnabled(true);
    }
    // Repaints until the smoothing has settled and returns the last frame.
    QImage settle()
    {
        QImage image;
        for (int i = 0; i < 60; ++i)
            image = WidgetPixels::render(widget);
        return image;
    }
};

QColor segmentCentre(const QImage& image, int segment)
{
    return image.pixelColor(segment * kSegmentStride + kSegmentWidth / 2, 1);
}

int litSegments(const QImage& image)
{
    int lit = 0;
    for (int i = 0; i < 8; ++i)
        if (!WidgetPixels::near(segmentCentre(image, i), kTrack, 2))
            ++lit;
    return lit;
}

}

// Counts the paint events of the widget it filters.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(int& paints)
        : m_paints(paints)
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        return false;
    }

private:
    int& m_paints;
};

// Stands in for the engine's level signal.
class LevelSource : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void levels(const Levels& magnitude, const Levels& peak, const Levels& inputPeak);
};

class TestVolumeControl : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newMeter_isOffAndDrawsNothing()
    {
        VolumeControl widget;
        widget.resize(kMeterSize);
        QVERIFY(!widget.isMeterEnabled());
        QVERIFY(widget.isEnabled());
        widget.setLevels(filled(0.0f), filled(-3.0f), filled(0.0f));
        const QImage image = WidgetPixels::render(widget);
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixelColor(x, 1).alpha(), 0);
        QCOMPARE(widget.displayLevel(), 0.0);
    }

    void ownSwitch_leavesTheQtEnabledStateAlone()
    {
        VolumeControl widget;
        widget.setEnabled(true);
        QVERIFY(widget.isMeterEnabled());
        widget.setEnabled(false);
        QVERIFY(!widget.isMeterEnabled());
        QVERIFY(widget.isEnabled());
    }

    void steadyLevel_litsSegments_data()
    {
        QTest::addColumn<Levels>("magnitude");
        QTest::addColumn<Levels>("peak");
        QTest::addColumn<int>("channelCount");
        QTest::addColumn<int>("lit");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("fresh zeros are no signal") << filled(0.0f) << filled(0.0f) << 8 << 0 << kTrack;
        QTest::newRow("silence (-inf)") << filled(-kNoLevel) << filled(-kNoLevel) << 8 << 0 << kTrack;
        QTest::newRow("not a number") << filled(std::numeric_limits<float>::quiet_NaN())
                                      << filled(std::numeric_limits<float>::quiet_NaN()) << 8 << 0 << kTrack;
        QTest::newRow("-60 dB, below the bottom") << channels({ -60.0f }) << channels({ -60.0f }) << 1 << 0 << kTrack;
        QTest::newRow("-35 dB, three segments") << channels({ -35.0f }) << channels({ -40.0f }) << 1 << 3 << kGreen;
        QTest::newRow("peak louder than magnitude") << channels({ -40.0f }) << channels({ -35.0f }) << 1 << 3
                                                    << kGreen;
        QTest::newRow("-18 dB, six segments, still green") << channels({ -18.0f }) << channels({ -18.0f }) << 1 << 6
                                                           << kGreen;
        QTest::newRow("-8 dB, seven segments, amber") << channels({ -8.0f }) << channels({ -8.0f }) << 1 << 7 << kAmber;
        QTest::newRow("0 dBFS, full and red") << channels({ 0.0f, -20.0f }) << channels({ -1.0f }) << 2 << 8 << kRed;
        QTest::newRow("+3 dBFS, same as 0 dBFS") << channels({ 3.0f }) << channels({ 3.0f }) << 1 << 8 << kRed;
        QTest::newRow("an exact zero takes part in the maximum")
            << channels({ -35.0f, 0.0f }) << channels({ -35.0f, -kNoLevel }) << 2 << 8 << kRed;
        QTest::newRow("loudest channel wins") << channels({ -60.0f, -35.0f, -52.0f }) << filled(-kNoLevel) << 3 << 3
                                              << kGreen;
        QTest::newRow("channels beyond the count are ignored")
            << channels({ -35.0f, -35.0f }, 0.0f) << channels({ -35.0f, -35.0f }, 0.0f) << 2 << 3 << kGreen;
        QTest::newRow("count 0 reads channel 0 alone") << channels({ -35.0f }, -3.0f) << channels({ -35.0f }, -3.0f)
                                                       << 0 << 3 << kGreen;
        QTest::newRow("negative count reads channel 0 alone")
            << channels({ -35.0f }, -3.0f) << channels({ -35.0f }, -3.0f) << -4 << 3 << kGreen;
        QTest::newRow("count above 8 reads all 8") << channels({ -60.0f }, -18.0f) << filled(-kNoLevel) << 12 << 6
                                                   << kGreen;
    }

    void steadyLevel_litsSegments()
    {
        QFETCH(Levels, magnitude);
        QFETCH(Levels, peak);
        QFETCH(int, channelCount);
        QFETCH(int, lit);
        QFETCH(QColor, colour);

        Meter meter(channelCount);
        meter.widget.setLevels(magnitude, peak, filled(0.0f));
        const QImage image = meter.settle();
        QCOMPARE(litSegments(image), lit);
        for (int i = 0; i < lit; ++i)
            QVERIFY_COLOR(segmentCentre(image, i), colour, 3);
        for (int i = lit; i < 8; ++i)
            QVERIFY_COLOR(segmentCentre(image, i), kTrack, 2);
    }

    void edgeSegment_isLitOnItsLeftPartOnly()
    {
        Meter meter(1);
        meter.widget.setLevels(channels({ -43.5f }), channels({ -43.5f }), filled(0.0f));
        // -43.5 dB is 0.1875 of the bar: one and a half segments.
        const QImage image = meter.settle();
        QVERIFY_COLOR(image.pixelColor(kSegmentStride + 3, 1), kGreen, 3);
        QVERIFY_COLOR(image.pixelColor(kSegmentStride + 9, 1), kTrack, 2);
    }

    void smoothing_risesBy58AndFallsBy16Percent()
    {
        Meter meter(1);
        meter.widget.setLevels(channels({ -35.0f }), channels({ -35.0f }), filled(0.0f));
        WidgetPixels::render(meter.widget);
        QVERIFY(qFuzzyCompare(meter.widget.displayLevel(), 0.58 * 0.375));
        meter.settle();
        QVERIFY(qAbs(meter.widget.displayLevel() - 0.375) < 1e-6);

        meter.widget.setLevels(filled(-kNoLevel), filled(-kNoLevel), filled(-kNoLevel));
        const double before = meter.widget.displayLevel();
        WidgetPixels::render(meter.widget);
        QVERIFY(qFuzzyCompare(meter.widget.displayLevel(), before * 0.84));
    }

    void notInverting_atSilence_growsToFullRed()
    {
        Meter meter(8, false);
        const QImage image = meter.settle();
        QCOMPARE(litSegments(image), 8);
        QVERIFY_COLOR(segmentCentre(image, 7), kRed, 3);

        meter.widget.setLevels(channels({ kLoud }), channels({ kLoud }), filled(0.0f));
        QCOMPARE(litSegments(meter.settle()), 0);
    }

    void tooSmall_drawsNothingAndKeepsTheLevel_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("narrower than 20") << QSize(19, 4);
        QTest::newRow("lower than 3") << QSize(110, 2);
    }

    void tooSmall_drawsNothingAndKeepsTheLevel()
    {
        QFETCH(QSize, size);
        Meter meter(1);
        meter.widget.resize(size);
        meter.widget.setLevels(channels({ kLoud }), channels({ kLoud }), filled(0.0f));
        const QImage image = WidgetPixels::render(meter.widget);
        QCOMPARE(meter.widget.displayLevel(), 0.0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixelColor(x, y).alpha(), 0);
    }

    void disabledWhileLoud_vanishesAndRestartsEmpty()
    {
        Meter meter(1);
        meter.widget.setLevels(channels({ kLoud }), channels({ kLoud }), filled(0.0f));
        QCOMPARE(litSegments(meter.settle()), 8);

        meter.widget.setEnabled(false);
        QCOMPARE(meter.widget.displayLevel(), 0.0);
        QCOMPARE(WidgetPixels::render(meter.widget).pixelColor(6, 1).alpha(), 0);

        meter.widget.setEnabled(true);
        QCOMPARE(litSegments(WidgetPixels::render(meter.widget)), 0);
    }

    void resetLevels_clearsTheBar()
    {
        Meter meter(1);
        meter.widget.setLevels(channels({ kLoud }), channels({ kLoud }), filled(0.0f));
        meter.settle();
        meter.widget.resetLevels();
        QCOMPARE(meter.widget.displayLevel(), 0.0);
        QCOMPARE(litSegments(meter.settle()), 0);
    }

    void timer_repaintsWhileOn()
    {
        Meter meter(1);
        meter.widget.setLevels(channels({ kLoud }), channels({ kLoud }), filled(0.0f));
        meter.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&meter.widget));
        QVERIFY(SCTestEnv::waitFor([&] { return meter.widget.displayLevel() > 0.95; }, 3000));
    }

    // A meter of a hidden or minimised window wakes nobody; shown again, it repaints as before.
    void timer_runsOnlyWhileOnAndShown()
    {
        Meter meter(1);
        const auto repainting = [&] { return meter.widget.findChild<QTimer*>()->isActive(); };
        QVERIFY(!repainting());
        meter.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&meter.widget));
        QVERIFY(repainting());
        meter.widget.hide();
        QVERIFY(!repainting());
        meter.widget.show();
        QVERIFY(repainting());
        meter.widget.setEnabled(false);
        QVERIFY(!repainting());
        meter.widget.setEnabled(true);
        QVERIFY(repainting());
        meter.widget.showMinimized();
        QVERIFY(SCTestEnv::waitFor([&] { return !repainting(); }, 3000));
        meter.widget.showNormal();
        QVERIFY(SCTestEnv::waitFor(repainting, 3000));
        meter.widget.setLevels(channels({ kLoud }), channels({ kLoud }), filled(0.0f));
        QVERIFY(SCTestEnv::waitFor([&] { return meter.widget.displayLevel() > 0.95; }, 3000));
    }

    // A still bar is not painted again on every tick (an idle window would redraw it 25 times a
    // second); a new level wakes it.
    void timer_leavesASettledBarAlone()
    {
        Meter meter(1);
        int paints = 0;
        PaintCounter counter(paints);
        meter.widget.installEventFilter(&counter);
        meter.widget.setLevels(channels({ -35.0f }), channels({ -35.0f }), filled(0.0f));
        meter.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&meter.widget));
        QVERIFY(SCTestEnv::waitFor([&] { return qAbs(meter.widget.displayLevel() - 0.375) < 1e-4; }, 5000));
        QTest::qWait(100);
        paints = 0;
        QTest::qWait(400);
        QCOMPARE(paints, 0);

        meter.widget.setLevels(channels({ kLoud }), channels({ kLoud }), filled(0.0f));
        QVERIFY(SCTestEnv::waitFor([&] { return meter.widget.displayLevel() > 0.95; }, 3000));
        QVERIFY(paints > 0);
    }

    // The engine hands its levels over from another thread; the queued call must carry the values
    // of the moment of emission, whatever the sender's arrays hold afterwards.
    void queuedLevels_carryACopyTakenAtEmission()
    {
        Meter meter(1);
        Levels source = channels({ -35.0f });
        QThread thread;
        LevelSource sender;
        connect(&sender, &LevelSource::levels, &meter.widget, &VolumeControl::setLevels, Qt::QueuedConnection);
        sender.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            &sender,
            [&] {
                Q_EMIT sender.levels(source, source, source);
                source.fill(0.0f);
                source[0] = 3.0f;
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        QCoreApplication::processEvents();
        QCOMPARE(litSegments(meter.settle()), 3);
    }
};

int runVolumeControlTests(int argc, char** argv)
{
    TestVolumeControl test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-volume-control.moc"
