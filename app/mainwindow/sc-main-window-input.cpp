// Window chrome and card input: the cards act as buttons, the capture-ratio combo ignores the wheel,
// the title-bar buttons light up under the cursor.

#include "mainwindow/sc-main-window.h"

#include "engine/sc-obs-wrapper.h"
#include "platform/macos-permission-handler.h"

#include "ui_sc-main-window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

bool SCMainWindow::isBusy() const
{
    return isRecording || isExternalRecorderActive() || countdownWidget || (obsWrapper && obsWrapper->isRecordingStart());
}

bool SCMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::MouseButtonPress;
    const bool release = type == QEvent::MouseButtonRelease;
    const bool left = (press || release) && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    QLineEdit* ratioEditor = ui->captureRatioComboBox->lineEdit();

    if (watched == ui->screenshotFileLocationLineEdit && release && left) {
        onChangeScreenshotLocationClicked();
        return true;
    }
    if (type == QEvent::Wheel && (watched == ui->captureRatioComboBox || watched == ratioEditor))
        return true;
    if (watched == ratioEditor && left) {
        if (release && ratioEditor->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            ui->captureRatioComboBox->showPopup();
        return true;
    }
    if (type == QEvent::Enter || type == QEvent::Leave) {
        static const QHash<QString, QString> icons {
            { QStringLiteral("closeBtn"), QStringLiteral("close") },
            { QStringLiteral("minimizeBtn"), QStringLiteral("minimize") },
            { QStringLiteral("settingsBtn"), QStringLiteral("settings") },
            { QStringLiteral("menuBtn"), QStringLiteral("menu") },
        };
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && icons.contains(button->objectName())) {
            const QString suffix = type == QEvent::Enter ? QStringLiteral("-white") : QString();
            button->setIcon(QIcon(QStringLiteral(":/res/forms/images/%1%2.svg").arg(icons.value(button->objectName()), suffix)));
        }
    }

    auto* widget = qobject_cast<QWidget*>(watched);
    if (release && left) {
        if (widget && widget->property("pressed").toBool()) {
            widget->setProperty("pressed", false);
            repolish(widget);
        }
        if (watched == ui->screenSelectorWidget) {
            if (ui->screenDropDownBtn->isVisible())
                ui->screenDropDownBtn->click();
            return true;
        }
        if (watched == ui->fullScreenWidget) {
            activateRecordingMode(FullScreenMode);
            return true;
        }
        if (watched == ui->selectRegionWidget) {
            activateRecordingMode(RegionMode);
            return true;
        }
        if (watched == ui->selectWindowWidget) {
            activateRecordingMode(WindowMode);
            return true;
        }
        if (watched == ui->fullScreenShotWidget) {
            startFullScreenScreenshot();
            return true;
        }
        if (watched == ui->selectRegionShotWidget) {
            startCardRegionScreenshot();
            return true;
        }
        if (watched == ui->selectWindowShotWidget) {
            startWindowScreenshot();
            return true;
        }
    }

    const QList<QWidget*> cards { ui->fullScreenWidget, ui->selectRegionWidget, ui->selectWindowWidget, ui->fullScreenShotWidget,
        ui->selectRegionShotWidget, ui->selectWindowShotWidget, ui->recordingControlWidget };
    if (!widget || !cards.contains(widget))
        return QMainWindow::eventFilter(watched, event);
    switch (type) {
    case QEvent::Enter:
    case QEvent::Leave:
        widget->setProperty("hovered", type == QEvent::Enter);
        repolish(widget);
        if (widget == ui->recordingControlWidget)
            ui->recordingLabel->setStyleSheet(type == QEvent::Enter ? QStringLiteral("color: #FFFFFF;") : QStringLiteral("color: #f2f2f2;"));
        return true;
    case QEvent::MouseButtonPress:
        widget->setProperty("pressed", true);
        repolish(widget);
        return true;
    case QEvent::MouseButtonRelease:
        widget->setProperty("pressed", false);
        repolish(widget);
        if (widget == ui->recordingControlWidget) {
            if (isRecording || isExternalRecorderActive() || (obsWrapper && obsWrapper->isRecordingStart()))
                stopRecording();
            else
                startRecording(false);
        } else if (!isBusy()) {
            // While a recording or a countdown runs, a mode card only shows its pressed look: picking a
            // mode now would change the running recording's capture area.
            if (widget == ui->fullScreenWidget) {
                highlightActiveRecordingMode(ui->fullScreenWidget);
                onFullScreenClicked();
            } else if (widget == ui->selectRegionWidget) {
                highlightActiveRecordingMode(ui->selectRegionWidget);
                onSelectRegionClicked();
            } else if (widget == ui->selectWindowWidget) {
                highlightActiveRecordingMode(ui->selectWindowWidget);
                selectWindowForRecording();
            }
        }
        return QMainWindow::eventFilter(watched, event);
    default:
        return QMainWindow::eventFilter(watched, event);
    }
}

void SCMainWindow::startCardRegionScreenshot()
{
    if (!checkScreenRecordingPermission()) {
        showReviewPermissionsWindow();
        return;
    }
    highlightActiveScreenshotMode(ui->selectRegionShotWidget);
    openScreenshotAreaSelector(cardAreaSelector, QStringLiteral("Screenshot Area"));
}
