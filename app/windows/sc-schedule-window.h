#pragma once

#include <QDateTime>
#include <QDateTimeEdit>
#include <QMainWindow>
#include <QMap>

#include <functional>
#include <utility>

class QKeyEvent;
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

    // The earliest date an edit holds; at it, the edit shows the empty placeholder.
    static QDateTime emptyValue();

signals:
    void scheduledRangeSet(std::pair<int, int> range);
    void scheduledRangeClear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onSetButtonClicked();
    void onClearButtonClicked();

private:
    // Digits typed into an edit, one section at a time, from the section the entry began in. The
    // sections typed so far are what the edit holds once they make a date and time; until then the
    // edit is marked as refusing the entry and Set is off.
    struct Entry {
        bool active = false;
        int section = 0;
        QString digits;
        // The section just filled moved on by itself: a separator typed next is already accounted for.
        bool movedOn = false;
        QMap<QDateTimeEdit::Section, int> fields;
    };

    void loadStyleSheet();
    bool showsPlaceholder(const QDateTimeEdit* edit) const;
    // The value an empty edit starts from: now for the start, an hour later for the stop.
    QDateTime fillValue(const QDateTimeEdit* edit) const;
    // Fills an empty edit with its start value, its first section selected.
    void fill(QDateTimeEdit* edit);
    // A key on `edit`; true when it was handled here.
    bool typeKey(QDateTimeEdit* edit, const QKeyEvent* key);
    void beginEntry(QDateTimeEdit* edit);
    void moveToNextSection(QDateTimeEdit* edit, bool byItself);
    // Shows the typed sections when they make a date and time the edit can hold; marks the edit otherwise.
    void applyEntry(QDateTimeEdit* edit, bool yearComplete);
    void setRefused(QDateTimeEdit* edit, bool refused);
    Entry& entryOf(const QDateTimeEdit* edit);

    Ui_SCScheduleWindow* ui = nullptr;
    Clock clock;
    Entry startEntry;
    Entry stopEntry;
    bool applying = false;
};
