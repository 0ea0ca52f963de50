#include "engine/sc-software-frame-path.h"

#include "engine/sc-cursor-overlay.h"
#include "engine/sc-nv12-conversion.h"
#include "engine/sc-nv12-picture.h"
#include "platform/obs-platform.h"
#include "platform/obs-source-ids.h"
#include "platform/x11-frame-grabber.h"
#include "foundation/sc-logger.h"

#include <QImage>

#include <libyuv/scale_argb.h>
#include <media-io/video-frame.h>
#include <util/platform.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace {

// Frames the video holds for slow encoders before it skips one.
constexpr size_t kCachedFrames = 6;
constexpr int kBytesPerPixel = 4;

// Where a picture goes in the recording: the time of its first slot and how many slots it fills.
struct Slot {
    uint64_t timestamp = 0;
    size_t count = 0;
};

}

SCSoftwareFramePath::SCSoftwareFramePath() = default;

SCSoftwareFramePath::~SCSoftwareFramePath()
{
    m_updateSignal.Disconnect();
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_video && !video_output_active(m_video))
        video_output_close(m_video);
}

bool SCSoftwareFramePath::isSoftwareRenderer(const QString& rendererName)
{
    const QString name = rendererName.toLower();
    return name.contains(QLatin1String("llvmpipe")) || name.contains(QLatin1String("softpipe"))
        || name.contains(QLatin1String("swrast"));
}

bool SCSoftwareFramePath::chosen()
{
    const QByteArray forced = qgetenv(SCObsPlatform::kFramePathVariable).trimmed().toLower();
    if (forced == "software" || forced == "gpu") {
        SCLogger::instance()->info(QStringLiteral("[frames] %1 frame path, as %2 asks")
                                       .arg(QString::fromLatin1(forced), QString::fromLatin1(SCObsPlatform::kFramePathVariable)));
        return forced == "software";
    }
    const QString renderer = SCObsPlatform::rendererName();
    const bool software = isSoftwareRenderer(renderer);
    SCLogger::instance()->info(QStringLiteral("[frames] renderer %1: %2 frame path")
                                   .arg(renderer, software ? QStringLiteral("software") : QStringLiteral("gpu")));
    return software;
}

video_t* SCSoftwareFramePath::video() const
{
    QMutexLocker lock(&m_mutex);
    return m_video;
}

void SCSoftwareFramePath::pushOut(int frames)
{
    if (frames <= 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_pushOut += frames;
    }
    m_wake.notify_all();
}

void SCSoftwareFramePath::readSettings()
{
    const SCFrameSettings settings = SCFrameSettings::fromSource(m_source);
    QMutexLocker lock(&m_mutex);
    m_settings = settings;
    ++m_settingsGeneration;
}

void SCSoftwareFramePath::sourceUpdated(void* data, calldata_t*)
{
    static_cast<SCSoftwareFramePath*>(data)->readSettings();
}

bool SCSoftwareFramePath::prepare(obs_source_t* captureSource, const obs_video_info& canvas)
{
    if (!captureSource || !canvas.output_width || !canvas.output_height || !canvas.fps_num || !canvas.fps_den)
        return false;
    if (!m_grabber) {
        auto grabber = std::make_unique<X11FrameGrabber>();
        if (!grabber->open())
            return false;
        m_grabber = std::move(grabber);
    }
    if (qstrcmp(obs_source_get_id(captureSource), SCObsSourceIds::kWindowCapture) == 0
        && !m_grabber->canFollowWindows()) {
        SCLogger::instance()->warning(
            QStringLiteral("[frames] no Composite extension for a window's picture: the window is recorded through libobs"));
        return false;
    }
    if (m_source != captureSource) {
        m_updateSignal.Disconnect();
        m_source = captureSource;
        m_updateSignal.Connect(obs_source_get_signal_handler(captureSource), "update", sourceUpdated, this);
    }
    readSettings();
    if (!openVideo(canvas))
        return false;
    if (!m_thread.joinable())
        m_thread = std::thread(&SCSoftwareFramePath::run, this);
    return true;
}

bool SCSoftwareFramePath::openVideo(const obs_video_info& canvas)
{
    QMutexLocker lock(&m_mutex);
    if (m_video) {
        const video_output_info* info = video_output_get_info(m_video);
        if (info->width == canvas.output_width && info->height == canvas.output_height
            && info->fps_num == canvas.fps_num && info->fps_den == canvas.fps_den)
            return true;
        if (video_output_active(m_video)) {
            // Something still records from it: it stays open, and the new recording takes a new one.
            SCLogger::instance()->warning(QStringLiteral("[frames] the previous video is still in use; it stays open"));
        } else {
            video_output_close(m_video);
        }
        m_video = nullptr;
    }
    video_output_info info {};
    info.name = "zentravo_frames";
    info.format = VIDEO_FORMAT_NV12;
    info.fps_num = canvas.fps_num;
    info.fps_den = canvas.fps_den;
    info.width = canvas.output_width;
    info.height = canvas.output_height;
    info.cache_size = kCachedFrames;
    // The colours of libobs's own canvas; the file's colour tags follow them.
    info.colorspace = VIDEO_CS_709;
    info.range = VIDEO_RANGE_PARTIAL;
    if (video_output_open(&m_video, &info) != VIDEO_OUTPUT_SUCCESS) {
        SCLogger::instance()->error(QStringLiteral("[frames] could not open the software frame path's video"));
        m_video = nullptr;
        return false;
    }
    ++m_videosOpened;
    SCLogger::instance()->info(QStringLiteral("[frames] software frame path: %1x%2 at %3/%4 fps")
                                   .arg(info.width)
                                   .arg(info.height)
                                   .arg(info.fps_num)
                                   .arg(info.fps_den));
    return true;
}

void SCSoftwareFramePath::run()
{
    SCCursorOverlay overlay;
    SCFrameSettings settings;
    quint64 generation = 0;
    QRect screenRect;
    bool windowMissing = false;
    std::vector<uint8_t> scaled;
    // A screen picture at the video's size is kept, on the server's side and in the video's frames,
    // and only what changed is copied and converted: the screen's changes, and where the cursor and
    // its effects were painted in the last frame or are now.
    SCNv12Picture kept;
    quint64 keptIn = 0;
    QRegion painted;
    bool active = false;
    uint64_t start = 0;
    uint64_t delivered = 0; // time slots handed over since `start`
    while (!m_stop) {
        QMutexLocker lock(&m_mutex);
        video_t* video = m_video;
        if (!video || !video_output_active(video)) {
            lock.unlock();
            if (active) {
                // Between recordings no window is followed; the next one reads the settings again.
                m_grabber->followWindow(0);
                generation = 0;
            }
            active = false;
            os_sleep_ms(10);
            continue;
        }
        // A new video may reuse the memory of a closed one: its frames hold nothing of the picture.
        if (m_videosOpened != keptIn) {
            keptIn = m_videosOpened;
            kept.forget();
        }
        const video_output_info* info = video_output_get_info(video);
        const uint64_t interval = util_mul_div64(1000000000ull, info->fps_den, info->fps_num);
        const bool changed = generation != m_settingsGeneration;
        if (changed) {
            settings = m_settings;
            generation = m_settingsGeneration;
        }
        lock.unlock();
        if (changed) {
            m_grabber->followWindow(settings.windowCapture ? settings.window : 0);
            screenRect = m_grabber->screenGeometry(settings.screen).marginsRemoved(settings.crop);
            screenRect &= QRect(QPoint(0, 0), m_grabber->rootSize());
        }

        if (!active) {
            active = true;
            start = os_gettime_ns();
            delivered = 0;
            kept.forget();
            // A push-out asked for between recordings belongs to none.
            std::lock_guard<std::mutex> wait(m_wakeMutex);
            m_pushOut = 0;
        }
        int pushOut = 0;
        {
            std::unique_lock<std::mutex> wait(m_wakeMutex);
            const uint64_t slotTime = start + delivered * interval;
            const uint64_t before = os_gettime_ns();
            if (slotTime > before) {
                m_wake.wait_for(wait, std::chrono::nanoseconds(slotTime - before),
                    [this] { return m_stop || m_pushOut > 0; });
            }
            pushOut = std::exchange(m_pushOut, 0);
        }
        if (m_stop)
            break;
        const uint64_t now = os_gettime_ns();
        // Slots missed while this thread was late repeat the picture, so the recording keeps its
        // length; slots pushed out ahead of their time take the picture of now.
        const uint64_t due = (now - start) / interval + 1;
        const size_t late = due > delivered ? size_t(due - delivered) : 0;
        const Slot slot { start + delivered * interval, std::max<size_t>({ late, size_t(pushOut), 1 }) };
        delivered += slot.count;

        const int width = int(info->width);
        const int height = int(info->height);
        // The picture's place in root coordinates. A window that is gone or hidden gives black
        // frames, as libobs's canvas shows an empty window capture; the recording goes on.
        QRect rect = screenRect;
        bool blank = false;
        const bool incremental = !settings.windowCapture && rect.size() == QSize(width, height);
        QRegion copied;
        if (incremental) {
            if (!m_grabber->grabChanges(rect, painted, copied))
                continue;
        } else if (settings.windowCapture) {
            const X11FrameGrabber::WindowState window = m_grabber->windowState();
            blank = !window.viewable;
            if (blank != windowMissing) {
                windowMissing = blank;
                SCLogger::instance()->info(blank ? QStringLiteral("[frames] the recorded window is gone or hidden: black frames")
                                                 : QStringLiteral("[frames] the recorded window is shown"));
            }
            const QRect inside = QRect(QPoint(0, 0), window.rect.size()).marginsRemoved(settings.crop);
            if (!blank && !m_grabber->grabWindow(inside))
                continue;
            rect = inside.translated(window.rect.topLeft());
        } else if (!m_grabber->grab(rect)) {
            continue;
        }

        // A frame made whole, from a window or black, leaves the video's frames holding another picture.
        if (!incremental)
            kept.forget();
        const QList<X11FrameGrabber::Button> presses = m_grabber->takePresses();
        const uint8_t* source = nullptr;
        int sourceStride = 0;
        QImage picture;
        if (!blank) {
            picture = QImage(m_grabber->pixels(), rect.width(), rect.height(), m_grabber->stride(), QImage::Format_RGB32);
            const X11FrameGrabber::Cursor& cursor = m_grabber->cursor();
            for (X11FrameGrabber::Button button : presses)
                overlay.addPress(button, QPointF(cursor.position - rect.topLeft()), now, settings);
            // What was painted last time is among the copied parts: the server's picture has none of it.
            painted = overlay.paint(picture, rect.topLeft(), cursor, now, settings);
            source = picture.constBits();
            sourceStride = int(picture.bytesPerLine());
            if (incremental)
                kept.note(QSize(width, height), copied | painted);
            if (rect.size() != QSize(width, height)) {
                scaled.resize(size_t(width) * size_t(height) * kBytesPerPixel);
                libyuv::ARGBScale(source, sourceStride, rect.width(), rect.height(), scaled.data(),
                    width * kBytesPerPixel, width, height, libyuv::kFilterBilinear);
                source = scaled.data();
                sourceStride = width * kBytesPerPixel;
            }
        }

        QMutexLocker deliver(&m_mutex);
        if (m_video != video)
            continue;
        video_frame frame {};
        if (!video_output_lock_frame(video, &frame, int(slot.count), slot.timestamp))
            continue;
        if (incremental)
            kept.writeTo(source, sourceStride, frame.data[0], int(frame.linesize[0]), frame.data[1],
                int(frame.linesize[1]));
        else if (source)
            SCNv12Conversion::fromBgrx(source, sourceStride, frame.data[0], int(frame.linesize[0]), frame.data[1],
                int(frame.linesize[1]), width, height);
        else
            SCNv12Conversion::black(frame.data[0], int(frame.linesize[0]), frame.data[1], int(frame.linesize[1]), width,
                height);
        video_output_unlock_frame(video);
    }
}
