#include "windows/sc-schedule-window.h"

#include "platform/qwk-widget-window-agent.h"
#include "widgets/sc-helpers.h"
#include "ui_sc-schedule-window.h"

#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>

namespace {

const QString kPlaceholder = QStringLiteral("--/--/-- --:--:--");
constexpr int kDefaultStopAfterSecs = 3600; // a stop filled in by a click lies an hour after now

QLineEdit* lineEditOf(QDateTimeEdit* edit)
{
    return edit->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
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

    // An edit at its minimum shows the placeholder; both start there.
    const QDateTime now = this->clock();
    for (QDateTimeEdit* edit : { ui->startDateTimeEdit, ui->endDateTimeEdit }) {
        edit->setSpecialValueText(kPlaceholder);
        edit->setMinimumDateTime(now);
        edit->setDateTime(now);
    }

    connect(ui->setBtn, &QPushButton::clicked, this, &SCScheduleWindow::onSetButtonClicked);
    connect(ui->clearBtn, &QPushButton::clicked, this, &SCScheduleWindow::onClearButtonClicked);
    loadStyleSheet();

    for (QDateTimeEdit* edit : { ui->startDateTimeEdit, ui->endDateTimeEdit }) {
        if (QLineEdit* line = lineEditOf(edit))
            line->installEventFilter(this);
    }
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
    for (QDateTimeEdit* edit : { ui->startDateTimeEdit, ui->endDateTimeEdit })
        edit->setDateTime(edit->minimumDateTime());
    emit scheduledRangeClear();
}

// A press on an edit that shows the placeholder fills in now (start) or an hour from now (stop),
// date included, instead of placing the text cursor.
bool SCScheduleWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (QDateTimeEdit* edit : { ui->startDateTimeEdit, ui->endDateTimeEdit }) {
            if (watched != lineEditOf(edit) || !showsPlaceholder(edit))
                continue;
            const QDateTime now = clock();
            edit->setDateTime(edit == ui->startDateTimeEdit ? now : now.addSecs(kDefaultStopAfterSecs));
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
