#include "windows/sc-schedule-window.h"

#include "platform/qwk-widget-window-agent.h"
#include "widgets/sc-helpers.h"
#include "ui_sc-schedule-window.h"

#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>

namespace {

const QString kPlaceholder = QStringLiteral("--/--/-- --:--:--");
constexpr int kDefaultStopAfterSecs = 3600; // a stop filled in by a click lies an hour after now
const QString kSeparators = QStringLiteral("/:. -");

QLineEdit* lineEditOf(QDateTimeEdit* edit)
{
    return edit->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
}

int digitsOf(QDateTimeEdit::Section section)
{
    return section == QDateTimeEdit::YearSection ? 4 : 2;
}

bool isStepKey(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

}

SCScheduleWindow::SCScheduleWindow(QWidget* parent, Clock clock)
    : QMainWindow(parent), ui(new Ui_SCScheduleWindow),
      clock(clock ? std::move(clock) : Clock(&QDateTime::currentDateTime))
{
    ui->setupUi(this);
    auto* agent = new QWK::WidgetWindowAgent(this);
    agent->setup(this);
    // The bar loses its form children first: the agent's own window buttons go into it after.
    Helpers::keepOnlyTitle(ui->titleWidget, ui->scheduleLabel);
    agent->setTitleBar(ui->titleWidget);
    setWindowTitle(tr("Schedule"));

    // An edit at its minimum shows the placeholder; both start there. The minimum lies long past, so
    // that a time typed for earlier today is kept as typed.
    for (QDateTimeEdit* edit : { ui->startDateTimeEdit, ui->endDateTimeEdit }) {
        edit->setSpecialValueText(kPlaceholder);
        edit->setMinimumDateTime(emptyValue());
        edit->setDateTime(emptyValue());
        // Any change from elsewhere (the arrows, Clear) ends a typed entry.
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this, edit] {
            if (applying)
                return;
            entryOf(edit) = Entry();
            setRefused(edit, false);
        });
    }

    // The keys reach the start first: an arrow key fills it in at once.
    ui->startDateTimeEdit->setFocus();
    connect(ui->setBtn, &QPushButton::clicked, this, &SCScheduleWindow::onSetButtonClicked);
    connect(ui->clearBtn, &QPushButton::clicked, this, &SCScheduleWindow::onClearButtonClicked);
    loadStyleSheet();

    for (QDateTimeEdit* edit : { ui->startDateTimeEdit, ui->endDateTimeEdit }) {
        edit->installEventFilter(this);
        if (QLineEdit* line = lineEditOf(edit))
            line->installEventFilter(this);
    }
}

QDateTime SCScheduleWindow::emptyValue()
{
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0));
}

SCScheduleWindow::~SCScheduleWindow()
{
    delete ui;
}


void SCScheduleWindow::loadStyleSheet()
{
    QFile file(QStringLiteral(":/res/style/schedule-window-macos.qss"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        setStyleSheet(QString::fromUtf8(file.readAll()));
}

bool SCScheduleWindow::showsPlaceholder(const QDateTimeEdit* edit) const
{
    return edit->dateTime() == edit->minimumDateTime();
}

void SCScheduleWindow::showCentredOn(const QWidget* opener)
{
    QScreen* screen = opener ? QGuiApplication::screenAt(opener->geometry().center()) : nullptr;
    if (!screen)
        screen = opener ? opener->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
}

std::pair<int, int> SCScheduleWindow::getScheduledRange() const
{
    return { static_cast<int>(ui->startDateTimeEdit->dateTime().toSecsSinceEpoch()),
        static_cast<int>(ui->endDateTimeEdit->dateTime().toSecsSinceEpoch()) };
}

void SCScheduleWindow::onSetButtonClicked()
{
    emit scheduledRangeSet(getScheduledRange());
    hide();
}

void SCScheduleWindow::onClearButtonClicked()
{
    for (QDateTimeEdit* edit : { ui->startDateTimeEdit, ui->endDateTimeEdit }) {
        edit->setDateTime(edit->minimumDateTime());
        entryOf(edit) = Entry();
        setRefused(edit, false);
    }
    emit scheduledRangeClear();
}

QDateTime SCScheduleWindow::fillValue(const QDateTimeEdit* edit) const
{
    const QDateTime now = clock();
    return edit == ui->startDateTimeEdit ? now : now.addSecs(kDefaultStopAfterSecs);
}

void SCScheduleWindow::fill(QDateTimeEdit* edit)
{
    edit->setDateTime(fillValue(edit));
    edit->setCurrentSectionIndex(0);
    edit->setSelectedSection(edit->sectionAt(0));
}

SCScheduleWindow::Entry& SCScheduleWindow::entryOf(const QDateTimeEdit* edit)
{
    return edit == ui->startDateTimeEdit ? startEntry : stopEntry;
}

// An edit that shows the placeholder starts from now (start) or an hour from now (stop), date
// included, at a press on it or its arrows, an arrow key or the wheel; typed digits fill it section by
// section from there.
bool SCScheduleWindow::eventFilter(QObject* watched, QEvent* event)
{
    for (QDateTimeEdit* edit : { ui->startDateTimeEdit, ui->endDateTimeEdit }) {
        if (watched != edit && watched != lineEditOf(edit))
            continue;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            entryOf(edit).active = false;
            if (showsPlaceholder(edit)) {
                fill(edit);
                return true;
            }
            break;
        case QEvent::Wheel:
            if (showsPlaceholder(edit)) {
                fill(edit);
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (watched == edit && typeKey(edit, static_cast<QKeyEvent*>(event)))
                return true;
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool SCScheduleWindow::typeKey(QDateTimeEdit* edit, const QKeyEvent* key)
{
    Entry& entry = entryOf(edit);
    if (isStepKey(key->key())) {
        entry.active = false;
        if (!showsPlaceholder(edit))
            return false;
        fill(edit);
        return true;
    }
    const QString text = key->text();
    if (key->key() == Qt::Key_Backspace && entry.active) {
        if (!entry.digits.isEmpty()) {
            entry.digits.chop(1);
            entry.fields[edit->sectionAt(entry.section)] = entry.digits.isEmpty() ? 0 : entry.digits.toInt();
            applyEntry(edit, false);
        }
        return true;
    }
    if (text.size() != 1 || (!text.at(0).isDigit() && !kSeparators.contains(text.at(0)))) {
        // Moving about ends the entry; what it made stays.
        if (!text.isEmpty() || key->key() == Qt::Key_Left || key->key() == Qt::Key_Right || key->key() == Qt::Key_Tab
            || key->key() == Qt::Key_Home || key->key() == Qt::Key_End)
            entry.active = false;
        return false;
    }
    if (!entry.active)
        beginEntry(edit);
    if (entry.section >= edit->sectionCount())
        return true;
    if (!text.at(0).isDigit()) {
        if (entry.digits.isEmpty() && entry.movedOn)
            entry.movedOn = false;
        else
            moveToNextSection(edit, false);
        return true;
    }
    entry.movedOn = false;
    const QDateTimeEdit::Section section = edit->sectionAt(entry.section);
    entry.digits += text;
    entry.fields[section] = entry.digits.toInt();
    if (entry.digits.size() >= digitsOf(section))
        moveToNextSection(edit, true);
    else if (entry.fields[section] != 0) // a leading 0 is on its way to a number
        applyEntry(edit, false);
    return true;
}

void SCScheduleWindow::beginEntry(QDateTimeEdit* edit)
{
    Entry& entry = entryOf(edit);
    const bool empty = showsPlaceholder(edit);
    const QDateTime base = empty ? fillValue(edit) : edit->dateTime();
    entry = Entry();
    entry.active = true;
    entry.section = empty ? 0 : qMax(0, edit->currentSectionIndex());
    entry.fields = {
        { QDateTimeEdit::YearSection, base.date().year() },
        { QDateTimeEdit::MonthSection, base.date().month() },
        { QDateTimeEdit::DaySection, base.date().day() },
        { QDateTimeEdit::HourSection, base.time().hour() },
        { QDateTimeEdit::MinuteSection, base.time().minute() },
        { QDateTimeEdit::SecondSection, base.time().second() },
    };
    if (empty)
        applyEntry(edit, true);
}

void SCScheduleWindow::moveToNextSection(QDateTimeEdit* edit, bool byItself)
{
    Entry& entry = entryOf(edit);
    applyEntry(edit, true);
    entry.digits.clear();
    entry.movedOn = byItself;
    ++entry.section;
    if (entry.section < edit->sectionCount()) {
        edit->setCurrentSectionIndex(entry.section);
        edit->setSelectedSection(edit->sectionAt(entry.section));
    }
}

void SCScheduleWindow::applyEntry(QDateTimeEdit* edit, bool yearComplete)
{
    const Entry& entry = entryOf(edit);
    // A year is only what it says once all of it is typed: "20" on its way to 2027 is not the year 20.
    if (!yearComplete && entry.section < edit->sectionCount() && edit->sectionAt(entry.section) == QDateTimeEdit::YearSection)
        return;
    const QDate date(entry.fields.value(QDateTimeEdit::YearSection), entry.fields.value(QDateTimeEdit::MonthSection),
        entry.fields.value(QDateTimeEdit::DaySection));
    const QTime time(entry.fields.value(QDateTimeEdit::HourSection), entry.fields.value(QDateTimeEdit::MinuteSection),
        entry.fields.value(QDateTimeEdit::SecondSection));
    const QDateTime value(date, time);
    const bool valid = date.isValid() && time.isValid() && value.isValid() && value > edit->minimumDateTime()
        && value <= edit->maximumDateTime();
    setRefused(edit, !valid);
    if (!valid)
        return;
    applying = true;
    edit->setDateTime(value);
    applying = false;
    const int section = qMin(entry.section, edit->sectionCount() - 1);
    edit->setCurrentSectionIndex(section);
    edit->setSelectedSection(edit->sectionAt(section));
}

void SCScheduleWindow::setRefused(QDateTimeEdit* edit, bool refused)
{
    if (edit->property("refused").toBool() != refused) {
        edit->setProperty("refused", refused);
        edit->style()->unpolish(edit);
        edit->style()->polish(edit);
    }
    ui->setBtn->setEnabled(!ui->startDateTimeEdit->property("refused").toBool()
        && !ui->endDateTimeEdit->property("refused").toBool());
}
