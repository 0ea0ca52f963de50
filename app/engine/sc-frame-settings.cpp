#include "engine/sc-frame-settings.h"

#include "platform/obs-source-ids.h"

#include <QString>
#include <QStringList>

#include <obs.hpp>

namespace {

constexpr const char* kCropFilterId = "crop_filter";

float fraction(const QString& text, bool* ok)
{
    bool parsed = false;
    const double value = text.trimmed().toDouble(&parsed);
    *ok = *ok && parsed;
    return float(qBound(0.0, value, 1.0));
}

int margin(obs_data_t* settings, const char* key)
{
    return qMax(0, int(obs_data_get_int(settings, key)));
}

}

QColor SCFrameSettings::parseColor(const char* text)
{
    const QStringList parts = QString::fromUtf8(text ? text : "").split(QLatin1Char(','));
    if (parts.size() != 4)
        return QColor(0, 0, 0, 0);
    bool ok = true;
    QColor color;
    color.setRgbF(fraction(parts[0], &ok), fraction(parts[1], &ok), fraction(parts[2], &ok), fraction(parts[3], &ok));
    return ok ? color : QColor(0, 0, 0, 0);
}

uint32_t SCFrameSettings::parseWindow(const char* text)
{
    const QByteArray id = QByteArray(text ? text : "").split('\r').value(0);
    bool ok = false;
    const uint window = id.toUInt(&ok, 10);
    return ok ? window : 0;
}

SCFrameSettings SCFrameSettings::fromSource(obs_source* source)
{
    SCFrameSettings result;
    if (!source)
        return result;
    OBSDataAutoRelease settings = obs_source_get_settings(source);
    result.screen = int(obs_data_get_int(settings, SCObsSourceIds::kScreenSetting));
    result.windowCapture = qstrcmp(obs_source_get_id(source), SCObsSourceIds::kWindowCapture) == 0;
    if (result.windowCapture)
        result.window = parseWindow(obs_data_get_string(settings, SCObsSourceIds::kWindowSetting));
    // The screen and window captures draw the cursor unless told not to.
    result.showCursor = !obs_data_has_user_value(settings, "show_cursor") || obs_data_get_bool(settings, "show_cursor");
    const bool animate = obs_data_get_bool(settings, "show_click_animation");
    result.highlight = obs_data_get_bool(settings, "show_fixed_circle");
    result.highlightColor = parseColor(obs_data_get_string(settings, "fixed_circle_color"));
    result.highlightRadius = float(obs_data_get_double(settings, "fixed_circle_radius"));
    result.leftRings = animate && obs_data_get_bool(settings, "show_left_click");
    result.leftColor = parseColor(obs_data_get_string(settings, "left_click_color"));
    result.rightRings = animate && obs_data_get_bool(settings, "show_right_click");
    result.rightColor = parseColor(obs_data_get_string(settings, "right_click_color"));
    result.ringMaxRadius = float(obs_data_get_double(settings, "max_circle_radius"));
    result.ringThickness = float(obs_data_get_double(settings, "circle_thickness"));
    result.ringDurationMs = qMax(0, int(obs_data_get_double(settings, "click_animation_duration")));

    OBSSourceAutoRelease crop = obs_source_get_filter_by_name(source, obs_source_get_display_name(kCropFilterId));
    if (crop && obs_source_enabled(crop)) {
        OBSDataAutoRelease cropSettings = obs_source_get_settings(crop);
        result.crop = QMargins(margin(cropSettings, "left"), margin(cropSettings, "top"), margin(cropSettings, "right"),
            margin(cropSettings, "bottom"));
    }
    return result;
}
