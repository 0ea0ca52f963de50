#include "engine/sc-idle-canvas.h"

#include "foundation/sc-logger.h"

namespace {

// libobs's alignment of its output size: width to a multiple of 4, height to a multiple of 2.
constexpr uint32_t kWidthAlignment = ~3u;
constexpr uint32_t kHeightAlignment = ~1u;
// libobs refuses a canvas below 2 pixels.
constexpr uint32_t kMinimumSize = 2;

bool sameCanvas(const obs_video_info& a, const obs_video_info& b)
{
    return a.fps_num == b.fps_num && a.fps_den == b.fps_den && a.base_width == b.base_width
        && a.base_height == b.base_height && a.output_width == b.output_width && a.output_height == b.output_height
        && a.output_format == b.output_format && a.adapter == b.adapter && a.gpu_conversion == b.gpu_conversion
        && a.colorspace == b.colorspace && a.range == b.range && a.scale_type == b.scale_type;
}

}

int SCIdleCanvas::set(const obs_video_info& wanted)
{
    if (m_canvas.output_width && sameCanvas(wanted, m_wanted))
        return OBS_VIDEO_SUCCESS;
    // The first canvas, and every canvas while libobs's picture is unused, is only checked and kept:
    // libobs's video starts at the idle size and never holds full-size textures nothing draws on.
    const bool first = !m_canvas.output_width;
    if (m_unused || first) {
        obs_video_info canvas = wanted;
        canvas.output_width &= kWidthAlignment;
        canvas.output_height &= kHeightAlignment;
        if (!canvas.fps_num || !canvas.fps_den || canvas.base_width < kMinimumSize
            || canvas.base_height < kMinimumSize || !canvas.output_width || !canvas.output_height)
            return OBS_VIDEO_INVALID_PARAM;
        m_wanted = wanted;
        m_canvas = canvas;
        if (!first) {
            idle();
            return OBS_VIDEO_SUCCESS;
        }
        const int result = shrinkTo(canvas.fps_num, canvas.fps_den);
        if (result != OBS_VIDEO_SUCCESS)
            m_canvas = m_wanted = obs_video_info {};
        return result;
    }
    obs_video_info info = wanted;
    const int result = obs_reset_video(&info);
    if (result != OBS_VIDEO_SUCCESS)
        return result;
    m_wanted = wanted;
    obs_get_video_info(&m_canvas);
    m_idle = false;
    idle();
    return OBS_VIDEO_SUCCESS;
}

const obs_video_info& SCIdleCanvas::canvas() const
{
    return m_canvas;
}

void SCIdleCanvas::setUnused()
{
    m_unused = true;
    idle();
}

void SCIdleCanvas::idle()
{
    if (m_unused)
        shrinkTo(kUnusedFps, 1);
    else
        shrinkTo(m_canvas.fps_num, m_canvas.fps_den);
}

void SCIdleCanvas::idleWhileRecording()
{
    shrinkTo(m_canvas.fps_num, m_canvas.fps_den);
}

int SCIdleCanvas::shrinkTo(uint32_t fpsNum, uint32_t fpsDen)
{
    if (!m_canvas.output_width || (m_idle && m_idleFpsNum == fpsNum && m_idleFpsDen == fpsDen))
        return OBS_VIDEO_SUCCESS;
    obs_video_info idle = m_canvas;
    idle.base_width = idle.output_width = kIdleSize;
    idle.base_height = idle.output_height = kIdleSize;
    idle.fps_num = fpsNum;
    idle.fps_den = fpsDen;
    const int result = obs_reset_video(&idle);
    if (result != OBS_VIDEO_SUCCESS) {
        SCLogger::instance()->info(QStringLiteral("[frames] libobs's canvas keeps its size (%1)").arg(result));
        return result;
    }
    m_idle = true;
    m_idleFpsNum = fpsNum;
    m_idleFpsDen = fpsDen;
    return OBS_VIDEO_SUCCESS;
}

bool SCIdleCanvas::restore()
{
    if (!m_idle)
        return true;
    obs_video_info full = m_canvas;
    const int result = obs_reset_video(&full);
    m_idle = result != OBS_VIDEO_SUCCESS;
    if (m_idle)
        SCLogger::instance()->warning(QStringLiteral("[frames] libobs's canvas could not be restored (%1)").arg(result));
    return !m_idle;
}
