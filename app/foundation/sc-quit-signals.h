#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a shutdown or logout, Ctrl+C, a closed terminal) as a Qt signal on the
// thread that made this object, so the program ends through its own quit path instead of dying
// with a recording unfinished. The handler only writes the signal's number into a socket pair;
// a socket notifier reads it on the event loop. One instance per process.
class SCQuitSignals : public QObject {
    Q_OBJECT

public:
    explicit SCQuitSignals(QObject* parent = nullptr);
    // Gives the three signals back their default handling.
    ~SCQuitSignals() override;

    // False (and nothing installed) when the socket pair or a handler could not be set up.
    bool install();

Q_SIGNALS:
    void quitRequested(int signalNumber);

private:
    void readSignals();

    int fds[2] = { -1, -1 };
    QSocketNotifier* notifier = nullptr;
    bool installed = false;
};
