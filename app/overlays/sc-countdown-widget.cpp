#include "overlays/sc-countdown-widget.h"

#include "overlays/sc-countdown-dial.h"
#include "overlays/sc-overlay-kit.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kTickMs = 1000;
constexpr int kProgressMs = 33; // about 30 ring updates a second
constexpr QSize kDialSize(200, 200);
constexpr QSize kWidgetSize(200, 246);
constexpr QSize kHintRowSize(180, 32);
const QString kShortcutKey = QStringLiteral("hotkeys/recording");

QFont uiFont(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies({ QStringLiteral("sans-serif") });
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}

SCCountdownWidget::SCCountdownWidget(QWidget* parent)
    : QWidget(parent)
    , dial(new SCCountdownDial(this))
    , tickTimer(new QTimer(this))
    , progressTimer(new QTimer(this))
{
    dial->setFixedSize(kDialSize);
    dial->setAttribute(Qt::WA_NoSystemBackground);

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::NoDropShadowWindowHint
        | SCOverlayKit::kOverlayStacking);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kWidgetSize);

    QWidget* row = nullptr;
    const QString shortcut = settings.value(kShortcutKey).toString();
    if (!shortcut.isEmpty() && shortcut != QStringLiteral("None")) {
        row = new QWidget(this);
        buildHintRow(shortcut, row);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(dial, 0, Qt::AlignCenter);
    if (row)
        layout->addWidget(row, 0, Qt::AlignCenter);

    tickTimer->setInterval(kTickMs);
    tickTimer->setTimerType(Qt::PreciseTimer);
    connect(tickTimer, &QTimer::timeout, this, &SCCountdownWidget::updateCountdown);
    progressTimer->setInterval(kProgressMs);
    connect(progressTimer, &QTimer::timeout, this, &SCCountdownWidget::updateProgress);
}

void SCCountdownWidget::buildHintRow(const QString& shortcut, QWidget* row)
{
    row->setFixedSize(kHintRowSize);
    row->setStyleSheet(QStringLiteral("QWidget {background-color: #24252B;border: 1px solid #34363E;border-radius: 8px;}"));
    row->setAttribute(Qt::WA_StyledBackground);

    hintLabel = new QLabel(tr("Start/Stop"), row);
    hintLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    hintLabel->setFont(uiFont(9, false));
    hintLabel->setStyleSheet(QStringLiteral("QLabel {color: #AEB2BC;background: transparent;border: none;}"));

    shortcutLabel = new QLabel(shortcut, row);
    shortcutLabel->setAlignment(Qt::AlignCenter);
    shortcutLabel->setFont(uiFont(9, true));
    shortcutLabel->setStyleSheet(QStringLiteral(
        "QLabel {color: #F2F3F5;background-color: #303139;border: 1px solid #3F4149;border-radius: 5px;padding: 1px 8px;}"));

    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 6, 0);
    layout->setSpacing(8);
    layout->addWidget(hintLabel);
    layout->addStretch();
    layout->addWidget(shortcutLabel);
}

void SCCountdownWidget::startCountdown(int seconds)
{
    if (seconds <= 0) {
        emit countdownFinished();
        return;
    }
    remaining = seconds;
    totalMs = seconds * kTickMs;
    dial->setProgress(1.0);
    elapsed.start();
    updateCountdown();
    show();
    tickTimer->start();
    progressTimer->start();
}

void SCCountdownWidget::blockUntilFinished()
{
    if (!tickTimer->isActive())
        return;
    loop = new QEventLoop(this);
    loop->exec(QEventLoop::AllEvents);
    delete loop;
    loop = nullptr;
}

void SCCountdownWidget::stopCountdown()
{
    if (!tickTimer->isActive())
        return;
    tickTimer->stop();
    progressTimer->stop();
    if (loop)
        loop->quit();
}

void SCCountdownWidget::updateCountdown()
{
    dial->setText(QString::number(remaining));
    --remaining;
    if (remaining >= 0)
        return;
    tickTimer->stop();
    progressTimer->stop();
    hide();
    emit countdownFinished();
    if (loop)
        loop->quit();
}

void SCCountdownWidget::updateProgress()
{
    if (totalMs > 0)
        dial->setProgress(double(totalMs - elapsed.elapsed()) / totalMs);
}
