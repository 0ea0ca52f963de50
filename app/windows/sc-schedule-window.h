#pragma once

#include <QWidget>

#include <utility>

class QDateTimeEdit;

// The schedule window: a start and a stop time for a recording. Built hidden; the caller sets its
// modality and shows it. Closing only hides it, and it never deletes itself. GUI thread only.
class SCScheduleWindow : public QWidget {
    Q_OBJECT

public:
    explicit SCScheduleWindow(QWidget* parent);

signals:
    // {start, stop}: today's local date at each edit's time of day, seconds since the Unix epoch.
    // The window hides itself right after.
    void scheduledRangeSet(std::pair<int, int> range);
    // Both edits were reset to their minimum; the window stays visible.
    void scheduledRangeClear();

private:
    void resetEdits();
    void emitRange();

    QDateTimeEdit* m_startEdit = nullptr;
    QDateTimeEdit* m_stopEdit = nullptr;
};
