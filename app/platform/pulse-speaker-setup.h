#pragma once

#include <QString>

// The loopback output "Zentravo Speaker": a null sink of the sound server whose monitor Zentravo can
// record, loaded again at every start of the server from the user's own start-up files, and the
// multi-output device that plays the desktop's sound into it and the real output at once. Needs no
// administrator rights and no restart of the server. Any thread; calls block while they talk to the
// server.
namespace PulseSpeakerSetup {

inline constexpr const char* kSinkName = "ZentravoSpeaker";
inline constexpr const char* kSinkDescription = "Zentravo Speaker";

// True when the sound server answers.
bool serverAvailable();

// True when the server has the loopback output.
bool speakerInstalled();

// Creates the loopback output unless the server has it, adds it to the start-up files of the running
// server, then rebuilds the multi-output device over the default output and makes it the default.
// Stops at the first step that fails, logs it and returns false with the reason in `failure`.
bool install(QString* failure = nullptr);

// The start-up files that load the loopback output for a server of this name, written atomically;
// nothing is added twice. PipeWire's pulse server reads a drop-in of
// $XDG_CONFIG_HOME/pipewire/pipewire-pulse.conf.d; PulseAudio reads $XDG_CONFIG_HOME/pulse/default.pa
// in place of the system script, so that file includes the system script first, then ours.
bool addToServerStartup(const QString& serverName, QString* failure = nullptr);

// Where addToServerStartup puts the file that loads the loopback output for a server of this name.
QString startupFilePath(const QString& serverName);

}
