#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// One output device of the sound server, as the multi-output helpers see it.
struct PulseSink {
    QString name;        // the sink's unique name; plays the part of a device UID
    QString description; // the name the desktop shows
    QStringList members; // sinks this one plays into (combine sinks), in the server's order
};

// The sound server's output devices. Operations return 0 on success or the server's error number.
// Every call is self-contained (its own connection), so any thread may use it.
class PulseSinkTable {
public:
    virtual ~PulseSinkTable() = default;

    // All sinks in the server's order; empty when the server cannot be reached.
    virtual QList<PulseSink> sinks() = 0;
    // Name of the default sink; empty when it cannot be read.
    virtual QString defaultSink() = 0;
    // The server's own name ("pulseaudio", or "PulseAudio (on PipeWire 1.0.5)" for PipeWire's pulse
    // server); empty when the server cannot be reached.
    virtual QString serverName() = 0;
    virtual int setDefaultSink(const QString& name) = 0;
    // A sink that discards what it gets and offers it on its monitor source.
    virtual int createNullSink(const QString& name, const QString& description) = 0;
    // A sink that plays into every member at once.
    virtual int createCombineSink(const QString& name, const QString& description, const QStringList& members) = 0;
    // Removes a sink that a module of the server created (null and combine sinks).
    virtual int removeSink(const QString& name) = 0;
};

// The process-wide table the application uses: the real server unless a test put a fake in place.
std::shared_ptr<PulseSinkTable> pulseSinkTable();
void setPulseSinkTable(std::shared_ptr<PulseSinkTable> table);

// The table backed by the PulseAudio server of this session (PULSE_SERVER or the default socket).
std::shared_ptr<PulseSinkTable> makePulseServerSinkTable();
