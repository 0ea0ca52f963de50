// Recording control with the real engine on the test's display: full screen with a pause, a region,
// a ratio preset and the last-part cut, each ending as a file on the files page.

#include "files/sc-file-manager.h"
#include "foundation/sc-logger.h"
#include "foundation/sc-settings-format.h"
#include "mainwindow/sc-main-window.h"
#include "engine/sc-obs-wrapper.h"
#include "sc-engine-fixture.h"
#include "sc-main-window-fixture.h"
#include "sc-test-env.h"
#include "widgets/sc-message-window.h"
#include "widgets/sc-switch-widget.h"
#include "widgets/volume-control.h"
#include "overlays/sc-fullscreen-toolbar.h"

#include <obs.hpp>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

bool isRed(const QColor& colour)
{
    return colour.red() > 200 && colour.green() < 70 && colour.blue() < 70;
}

bool isBlue(const QColor& colour)
{
    return colour.blue() > 200 && colour.red() < 70 && colour.green() < 70;
}

// The colour at the middle of the primary screen.
QColor screenCentre()
{
    return QGuiApplication::primaryScreen()->grabWindow(0, 960, 540, 1, 1).toImage().pixelColor(0, 0);
}

// A frameless window in `colour` over the whole primary screen, not yet shown.
std::unique_ptr<QWidget> screenCover(const QString& colour)
{
    auto cover = std::make_unique<QWidget>();
    cover->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    cover->setStyleSheet(QStringLiteral("background: %1;").arg(colour));
    cover->setGeometry(QGuiApplication::primaryScreen()->geometry());
    return cover;
}

class DesktopRecordingWindow : public SCMainWindow {
public:
    DesktopRecordingWindow()
        : SCMainWindow(SCMainWindowServices::defaults())
    {
        toolsFolder = QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR);
    }

    using SCMainWindow::fullscreenToolbar;
    using SCMainWindow::outputPath;
    using SCMainWindow::recordingMode;
    using SCMainWindow::regionEnd;
    using SCMainWindow::regionStart;
    using SCMainWindow::scheduleTimer;
    using SCMainWindow::setScheduledRange;
    using SCMainWindow::showFromTray;
    using SCMainWindow::startRecording;

    OBSWrapper& engine() { return *obsWrapper; }
    QString selectedPath() const
    {
        const QModelIndex index = findChild<QListView*>(QStringLiteral("fileListView"))->currentIndex();
        return index.data(SCFileManager::kPathRole).toString();
    }
};

}

class RecordingDesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DesktopRecordingWindow> window;
    QList<int> statuses;
    QString saveFolder;

private Q_SLOTS:
    void initTestCase()
    {
        QSettings settings;
        saveFolder = SCTestEnv::sandbox() + QStringLiteral("/Movies");
        settings.setValue(QStringLiteral("recording/saveLocation"), saveFolder);
        settings.setValue(QStringLiteral("recording/countdownSeconds"), 0);
        settings.setValue(QStringLiteral("recording/playerSwitch"), false);
        settings.sync();
        SCMessageWindow::setResponder([](SCMessageWindow& box) {
            qWarning() << "unexpected message:" << box.windowTitle();
            return SCMessageWindow::Ok;
        });
        window = std::make_unique<DesktopRecordingWindow>();
        window->show();
        QCoreApplication::processEvents();
        connect(&window->engine(), &OBSWrapper::recordStatusChanged, this, [this](int status) { statuses << status; });
    }

    void cleanupTestCase() { window.reset(); }

    void init() { statuses.clear(); }

    // The system-sound meter moves with the sound while the window is shown. Hidden, neither the
    // engine's level timer nor the meter's repaint timer wakes; shown again, both run as before.
    void meters_moveOnlyWhileTheWindowIsShown()
    {
        constexpr int kMeterWaitMs = 10000;
        constexpr int kQuietMs = 160; // ten periods of the engine's level timer
        window->showFromTray();
        auto* meter = window->findChild<VolumeControl*>(QStringLiteral("playerMeter"));
        auto* playerSwitch = window->findChild<SCSwitchWidget*>(QStringLiteral("playerSwitch"));
        QVERIFY(meter && playerSwitch);
        QTimer* repaint = meter->findChild<QTimer*>();
        QVERIFY(repaint);

        const QString wav = SCTestEnv::sandbox() + QStringLiteral("/tone.wav");
        QCOMPARE(SCTestEnv::run(QStringLiteral("sox"), { "-n", "-r", "48000", "-c", "2", "-b", "16", wav, "synth", "60", "sine", "440", "vol", "0.5" }), 0);
        QProcess tone;
        tone.start(QStringLiteral("paplay"), { QStringLiteral("--latency-msec=20"), wav });
        QVERIFY(tone.waitForStarted(5000));
        int levels = 0;
        const QMetaObject::Connection counting = connect(&window->engine(), &OBSWrapper::playerVolumeDataChange, this,
            [&](const float*, const float*, const float*) { ++levels; });
        QTest::mouseClick(playerSwitch, Qt::LeftButton);
        QVERIFY(playerSwitch->isChecked());
        QVERIFY(SCTestEnv::waitFor([&] { return meter->displayLevel() > 0.1; }, kMeterWaitMs));
        QVERIFY(repaint->isActive());

        window->hide();
        QCoreApplication::processEvents();
        levels = 0;
        // Ten ticks of a timer at the level timer's period: a level timer still running would have
        // reported by then, however slowly this process is scheduled.
        int periods = 0;
        QTimer period;
        connect(&period, &QTimer::timeout, this, [&] { ++periods; });
        period.start(kQuietMs / 10);
        QVERIFY(SCTestEnv::waitFor([&] { return periods >= 10; }, kMeterWaitMs));
        period.stop();
        QCOMPARE(levels, 0);
        QVERIFY(!repaint->isActive());

        // The sound ends while hidden: shown again, the meter falls to silence.
        tone.kill();
        tone.waitForFinished(5000);
        window->showFromTray();
        QVERIFY(SCTestEnv::waitFor([&] { return levels >= 5; }, kMeterWaitMs));
        QVERIFY(repaint->isActive());
        QVERIFY(SCTestEnv::waitFor([&] { return meter->displayLevel() < 0.05; }, kMeterWaitMs));

        disconnect(counting);
        QTest::mouseClick(playerSwitch, Qt::LeftButton);
        QVERIFY(!playerSwitch->isChecked());
    }

    // Recorded with the cursor highlight on, as it is by default: its drawing must not cost the
    // picture of the screen.
    void fullScreen_pauseAndResume_lastsTheRecordedTime()
    {
        {
            QSettings settings;
            settings.setValue(QStringLiteral("mouse/switch"), true);
            settings.setValue(QStringLiteral("mouse/effect/highlight"), true);
        }
        // Each call is timed from just before to just after it: the file's length lies between the
        // shortest and the longest time the recording can have run.
        QElapsedTimer clock;
        clock.start();
        const qint64 startBegun = clock.elapsed();
        window->startRecording(false);
        const qint64 started = clock.elapsed();
        QCOMPARE(statuses, QList<int> { 0 });
        // The frames the engine itself lost under load (drawn late, or skipped before the encoder)
        // are time the file cannot hold.
        // The video of the recording's output: the muxer behind a hardware encoder when it runs, else
        // libobs's FFmpeg output (still starting its own thread at this point). The output is let go
        // at once: a reference held here would keep it, and its file unfinished, past the stop.
        video_t* frames = nullptr;
        {
            OBSOutputAutoRelease output = obs_get_output_by_name("recording_muxer");
            if (!output || !obs_output_active(output))
                output = obs_get_output_by_name("adv_ffmpeg_output");
            QVERIFY(output);
            frames = obs_output_video(output);
        }
        QVERIFY(frames);
        const video_output_info* rate = video_output_get_info(frames);
        const double framesPerSecond = double(rate->fps_num) / rate->fps_den;
        const uint32_t laggedBefore = obs_get_lagged_frames();
        const uint32_t skippedBefore = video_output_get_skipped_frames(frames);
        // Paused and resumed with the full-screen toolbar's pause button.
        SCFullscreenToolbar* toolbar = window->fullscreenToolbar.get();
        QVERIFY(toolbar);
        auto* pause = toolbar->findChild<QPushButton*>(QStringLiteral("pauseButton"));
        QVERIFY(pause);
        QVERIFY(SCTestEnv::waitFor([&] { return pause->isVisible(); }, 5000));
        QTest::qWait(2000);
        const qint64 pauseBegun = clock.elapsed();
        QTest::mouseClick(pause, Qt::LeftButton);
        const qint64 pausedAt = clock.elapsed();
        QCOMPARE(statuses, (QList<int> { 0, 1 }));
        // The pause begins up to two frame times after the click, the renderer hands a frame out a few
        // frame times after it drew it, and on a busy machine a frame may take its picture a moment
        // after its time: the red waits until the engine has put out frames well past the pause.
        const uint32_t framesAtPause = video_output_get_total_frames(frames);
        QVERIFY(SCTestEnv::waitFor([&] { return video_output_get_total_frames(frames) >= framesAtPause + 10; }, 5000));
        // While paused the screen turns red: the file must not hold one red frame, however slowly
        // the engine ran. The red goes before the resume.
        const std::unique_ptr<QWidget> red = screenCover(QStringLiteral("#FF0000"));
        red->show();
        QVERIFY(SCTestEnv::waitFor([] { return isRed(screenCentre()); }, 5000));
        QTest::qWait(2000);
        red->hide();
        QVERIFY(SCTestEnv::waitFor([] { return !isRed(screenCentre()); }, 5000));
        const qint64 resumeBegun = clock.elapsed();
        QTest::mouseClick(pause, Qt::LeftButton);
        const qint64 resumed = clock.elapsed();
        QCOMPARE(statuses, (QList<int> { 0, 1, 0 }));
        // Resumed, the screen turns blue until the stop: the file's last frame shows it.
        const std::unique_ptr<QWidget> blue = screenCover(QStringLiteral("#0000FF"));
        blue->show();
        QVERIFY(SCTestEnv::waitFor([] { return isBlue(screenCentre()); }, 5000));
        QTest::qWait(2000);
        const qint64 stopBegun = clock.elapsed();
        const double lost = double((obs_get_lagged_frames() - laggedBefore) + (video_output_get_skipped_frames(frames) - skippedBefore))
            / framesPerSecond;
        window->stopRecording();
        const qint64 stopped = clock.elapsed();
        blue->hide();
        QCOMPARE(statuses, (QList<int> { 0, 1, 0, 2 }));
        const double shortest = double((pauseBegun - started) + (stopBegun - resumed)) / 1000.0 - lost;
        const double longest = double((pausedAt - startBegun) + (stopped - resumeBegun)) / 1000.0;

        const QString file = window->outputPath + QStringLiteral(".mp4");
        QVERIFY2(QFileInfo(file).fileName().startsWith(QStringLiteral("Recording_")), qPrintable(file));
        const QJsonObject probed = SCEngineFixture::probe(file);
        QCOMPARE(SCEngineFixture::codecs(probed).value(0), QStringLiteral("h264"));
        const QJsonObject video = SCEngineFixture::firstVideoStream(probed);
        QCOMPARE(video.value(QStringLiteral("width")).toInt(), 1920);
        QCOMPARE(video.value(QStringLiteral("height")).toInt(), 1080);
        const double length = SCEngineFixture::duration(probed);
        // Half a second either way: the encoder's first and last frames, and the pause's own edges.
        QVERIFY2(length >= shortest - 0.5 && length <= longest + 0.5,
            qPrintable(QStringLiteral("%1 s long, recorded between %2 s and %3 s (%4 s of frames lost)")
                           .arg(length).arg(shortest).arg(longest).arg(lost)));
        QVERIFY(SCTestEnv::waitFor([&] { return window->selectedPath() == file; }, 5000));

        // Every frame of the file, shrunk to 16 x 9: none shows the red of the pause, and the last
        // shows the blue screen of the end, not an empty picture.
        QProcess decode;
        decode.start(QStringLiteral("ffmpeg"), { "-v", "error", "-i", file, "-vf", "scale=16:9", "-f", "rawvideo", "-pix_fmt", "rgb24", "-" });
        QVERIFY(decode.waitForFinished(60000));
        const QByteArray pixels = decode.readAllStandardOutput();
        constexpr int kFrameBytes = 16 * 9 * 3;
        QVERIFY(pixels.size() >= kFrameBytes && pixels.size() % kFrameBytes == 0);
        const auto centreOf = [&](qsizetype frame) {
            const auto* centre = reinterpret_cast<const uchar*>(pixels.constData() + frame + (4 * 16 + 8) * 3);
            return QColor(centre[0], centre[1], centre[2]);
        };
        int redFrames = 0;
        for (qsizetype at = 0; at < pixels.size(); at += kFrameBytes)
            redFrames += isRed(centreOf(at));
        QVERIFY2(redFrames == 0,
            qPrintable(QStringLiteral("%1 of %2 frames recorded while paused").arg(redFrames).arg(pixels.size() / kFrameBytes)));
        const QColor last = centreOf(pixels.size() - kFrameBytes);
        QVERIFY2(isBlue(last), qPrintable(QStringLiteral("the last frame shows %1").arg(last.name())));
    }

    // The record card starts and stops; the file stays listed for the next start of the program.
    void recordCard_startsAndStops_fileListedAfterRestart()
    {
        QWidget* card = window->findChild<QWidget*>(QStringLiteral("recordingControlWidget"));
        QTest::mouseClick(card, Qt::LeftButton);
        QCOMPARE(statuses, QList<int> { 0 });
        QTest::qWait(1500);
        window->showFromTray();
        QTest::mouseClick(card, Qt::LeftButton);
        QCOMPARE(statuses, (QList<int> { 0, 2 }));
        const QString file = window->outputPath + QStringLiteral(".mp4");
        QVERIFY(QFileInfo(file).size() > 0);
        SCFileManager reloaded;
        QCOMPARE(reloaded.getFilesByType(QStringLiteral("video")).value(0, FileData({}, {})).filepath, file);
    }

    void sizes_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QSize>("size");
        QTest::newRow("401x301 region") << 0 << QSize(402, 302);
        QTest::newRow("16:9 preset") << 1 << QSize(1920, 1080);
        QTest::newRow("1:1 preset") << 4 << QSize(1080, 1080);
    }

    void sizes()
    {
        QFETCH(int, preset);
        QFETCH(QSize, size);
        if (preset > 0) {
            window->showFromTray();
            QVERIFY(chooseInPopup(window->findChild<QComboBox*>(QStringLiteral("captureRatioComboBox")), preset));
        } else {
            window->recordingMode = RegionMode;
            window->regionStart = QPoint(100, 50);
            window->regionEnd = QPoint(501, 351);
        }
        window->startRecording(false);
        QTest::qWait(1500);
        window->stopRecording();
        const QJsonObject video = SCEngineFixture::firstVideoStream(SCEngineFixture::probe(window->outputPath + QStringLiteral(".mp4")));
        QCOMPARE(QSize(video.value(QStringLiteral("width")).toInt(), video.value(QStringLiteral("height")).toInt()), size);
        window->showFromTray();
        QVERIFY(chooseInPopup(window->findChild<QComboBox*>(QStringLiteral("captureRatioComboBox")), 0));
    }

    void schedule_startsAndStopsThenLeavesALaterRecordingAlone()
    {
        const int now = int(QDateTime::currentSecsSinceEpoch());
        window->setScheduledRange({ now + 1, now + 4 });
        QVERIFY(SCTestEnv::waitFor([&] { return statuses == QList<int> { 0 }; }, 5000));
        QVERIFY(SCTestEnv::waitFor([&] { return statuses == (QList<int> { 0, 2 }); }, 8000));
        const QString scheduled = window->outputPath + QStringLiteral(".mp4");
        QVERIFY(SCTestEnv::waitFor([&] { return window->selectedPath() == scheduled; }, 5000));

        window->startRecording(false);
        // The range is over and forgotten: no tick of it is left to stop this recording. Two ticks
        // of a timer at the schedule's period started after it would come after any of its own.
        QVERIFY(!window->scheduleTimer);
        int ticks = 0;
        QTimer period;
        connect(&period, &QTimer::timeout, this, [&] { ++ticks; });
        period.start(1000);
        QVERIFY(SCTestEnv::waitFor([&] { return ticks >= 2; }, 10000));
        QCOMPARE(statuses, (QList<int> { 0, 2, 0 }));
        window->stopRecording();
    }

    void lastPart_keepsTheLastSecondsAndRemovesTheSegments()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("recording/lastPart"), true);
        settings.setValue(QStringLiteral("recording/lastSecond"), 4);
        window->startRecording(false);
        const QString segments = QFileInfo(window->outputPath).absolutePath();
        // Until the list has rolled past its first segment: the segment is deleted once more than
        // the kept seconds follow it.
        QString first;
        QVERIFY(SCTestEnv::waitFor([&] {
            const QStringList written = QDir(segments).entryList({ QStringLiteral("*.ts") }, QDir::Files, QDir::Name);
            if (first.isEmpty() && !written.isEmpty())
                first = written.first();
            return !first.isEmpty() && !written.contains(first);
        }, 60000));
        window->stopRecording();
        settings.setValue(QStringLiteral("recording/lastPart"), false);
        const QString finished = saveFolder + QStringLiteral("/") + QFileInfo(segments).fileName() + QStringLiteral(".mp4");
        QVERIFY(SCTestEnv::waitFor([&] { return window->selectedPath() == finished; }, 30000));
        const double length = SCEngineFixture::duration(finished);
        QVERIFY2(length >= 4.0 && length <= 10.0, qPrintable(QString::number(length)));
        QVERIFY(!QFileInfo::exists(segments));
        QVERIFY(QFileInfo::exists(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/mouse-tracking/")
            + QFileInfo(finished).completeBaseName() + QStringLiteral("_mouse_tracking_data.json")));
    }
};

int main(int argc, char** argv)
{
    QApplication::setApplicationName(QStringLiteral("Zentravo"));
    QApplication::setOrganizationName(QStringLiteral("Quilbern"));
    SCSettingsFormat::install();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    RecordingDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-main-window-recording-desktop.moc"
