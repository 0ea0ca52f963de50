#pragma once

// libobs type ids of the capture sources the engine creates on this platform. The screen capture
// goes through one id so a source type that wraps it (for cursor effects) can take its place.
namespace SCObsSourceIds {

// Whole X screens; the int setting "screen" picks one (0-based, in RandR monitor order).
inline constexpr const char* kScreenCapture = "xshm_input";
inline constexpr const char* kScreenSetting = "screen";

// One X window (needs a window manager); the string setting names it.
inline constexpr const char* kWindowCapture = "xcomposite_input";
inline constexpr const char* kWindowSetting = "capture_window";

// PulseAudio sources; device "default" follows the server's default.
inline constexpr const char* kMicrophoneCapture = "pulse_input_capture";
inline constexpr const char* kSystemAudioCapture = "pulse_output_capture";

}
