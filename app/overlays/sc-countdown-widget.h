#pragma once

#include <QElapsedTimer>
#include <QSettings>
#include <QWidget>

class QEventLoop;
class QLabel;
class QTimer;
class SCCountdownDial;

// The floating countdown before a recording: a dial counting down whole seconds with a shrinking
// ring and, when a recording shortcut is set, a "Start/Stop" hint with that shortcut. Used for one
// countdown; the caller places, runs, waits for and deletes it. GUI thread only.
class SCCountdownWidget : public QWidget {
    Q_OBJECT

public:
    explicit SCCountdownWidget(QWidget* parent = nullptr);

    // seconds <= 0: emits countdownFinished() at once and shows nothing.
    void startCountdown(int seconds);
    // Runs a nested event loop until the countdown runs out or stopCountdown() is called; returns
    // at once when no countdown runs. Do not delete the widget while it waits.
    void blockUntilFinished();
    // Ends a running countdown early without hiding the widget or emitting anything.
    void stopCountdown();

signals:
    // The countdown ran out (the widget is hidden by then), or a start with seconds <= 0.
    void countdownFinished();

private Q_SLOTS:
    void updateCountdown();

private:
    void buildHintRow(const QString& shortcut, QWidget* row);
    void updateProgress();

    SCCountdownDial* dial = nullptr;
    QLabel* hintLabel = nullptr;
    QLabel* shortcutLabel = nullptr;
    QTimer* tickTimer = nullptr;
    QTimer* progressTimer = nullptr;
    QElapsedTimer elapsed;
    int totalMs = 0;
    int remaining = 0;
    QEventLoop* loop = nullptr;
    QSettings settings;
};
