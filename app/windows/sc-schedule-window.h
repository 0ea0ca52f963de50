#pragma once

#include <QDateTime>
#include <QMainWindow>

#include <functional>
#include <utility>

class QDateTimeEdit;
class Ui_SCScheduleWindow;

// The small window in which the user picks when a scheduled recording starts and stops. It only
// produces the range {start, stop} in seconds since the Unix epoch; it checks nothing and keeps no
// schedule. Closing hides it, so its creator can show the same window again. GUI thread only.
class SCScheduleWindow : public QMainWindow {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // `clock` gives the local time now; the system clock unless a test hands its own.
    explicit SCScheduleWindow(QWidget* parent = nullptr, Clock clock = {});
    ~SCScheduleWindow() override;

    // Shows the window (again) centred on the screen that holds `opener`, the bar whose button asked
    // for it; on the primary screen without one.
    void showCentredOn(const QWidget* opener);

    // The date and time of each edit, as seconds since the Unix epoch.
    std::pair<int, int> getScheduledRange() const;

signals:
    void scheduledRangeSet(std::pair<int, int> range);
    void scheduledRangeClear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onSetButtonClicked();
    void onClearButtonClicked();

private:
    void loadStyleSheet();
    bool showsPlaceholder(const QDateTimeEdit* edit) const;

    Ui_SCScheduleWindow* ui = nullptr;
    Clock clock;
};
