#include "windows/sc-schedule-window.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kNoTimeText = QStringLiteral("--/--/-- --:--:--");

// Today's local date at the edit's time of day, in seconds since the Unix epoch.
int todayAt(const QDateTimeEdit* edit)
{
    return static_cast<int>(QDateTime(QDate::currentDate(), edit->time()).toSecsSinceEpoch());
}

}

SCScheduleWindow::SCScheduleWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(tr("Schedule"));

    auto* form = new QFormLayout;
    m_startEdit = new QDateTimeEdit(this);
    m_stopEdit = new QDateTimeEdit(this);
    for (QDateTimeEdit* edit : { m_startEdit, m_stopEdit }) {
        edit->setSpecialValueText(kNoTimeText);
        edit->setCalendarPopup(true);
    }
    form->addRow(tr("Start"), m_startEdit);
    form->addRow(tr("Stop"), m_stopEdit);

    auto* setButton = new QPushButton(tr("Set"), this);
    auto* clearButton = new QPushButton(tr("Clear"), this);
    auto* closeButton = new QPushButton(tr("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(clearButton);
    buttons->addWidget(setButton);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(setButton, &QPushButton::clicked, this, &SCScheduleWindow::emitRange);
    connect(clearButton, &QPushButton::clicked, this, [this] {
        resetEdits();
        emit scheduledRangeClear();
    });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    resetEdits();
}

void SCScheduleWindow::resetEdits()
{
    const QDateTime now = QDateTime::currentDateTime();
    for (QDateTimeEdit* edit : { m_startEdit, m_stopEdit }) {
        edit->setMinimumDateTime(now);
        edit->setDateTime(edit->minimumDateTime());
    }
}

void SCScheduleWindow::emitRange()
{
    emit scheduledRangeSet({ todayAt(m_startEdit), todayAt(m_stopEdit) });
    hide();
}
