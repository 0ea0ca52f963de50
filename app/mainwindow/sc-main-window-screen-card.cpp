// Recording control: the record card's screen preview (name, physical size, drop-down), the capture
// ratio combo's text and width, and the target-screen menu.

#include "mainwindow/sc-main-window.h"

#include "engine/sc-obs-wrapper.h"
#include "foundation/sc-logger.h"
#include "overlays/sc-fullscreen-toolbar.h"
#include "platform/macos-helpers.h"
#include "platform/sc-screen-name.h"

#include "ui_sc-main-window.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>

namespace {

constexpr int kEditorShift = 11;

QSize physicalSize(const QScreen* screen)
{
    const qreal dpr = screen->devicePixelRatio();
    return QSize(qRound(screen->geometry().width() * dpr), qRound(screen->geometry().height() * dpr));
}

QSpacerItem* spacerOf(QLayout* layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        if (QSpacerItem* spacer = layout->itemAt(i)->spacerItem())
            return spacer;
    }
    return nullptr;
}

}

void SCMainWindow::updateScreenPreview()
{
    QScreen* screen = recordTargetScreen ? recordTargetScreen : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QSize size = physicalSize(screen);
    QString name = SCScreenName::monitorName(screen);
    if (name.isEmpty()) {
        name = tr("Display %1").arg(qMax(0, screens.indexOf(screen)) + 1);
    } else {
        int rank = 0;
        int same = 0;
        for (QScreen* other : screens) {
            if (SCScreenName::monitorName(other) != name)
                continue;
            ++same;
            if (other == screen)
                rank = same;
        }
        if (same > 1)
            name = QStringLiteral("%1 (%2)").arg(name).arg(rank);
    }
    const bool multi = screens.size() >= 2;
    ui->screenDropDownBtn->setVisible(multi);
    if (QSpacerItem* spacer = spacerOf(ui->screenSelectorLayout))
        spacer->changeSize(multi ? 20 : 0, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    ui->screenSelectorLayout->invalidate();
    ui->screenSelectorWidget->setCursor(multi ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const int reserve = multi ? ui->screenDropDownBtn->sizeHint().width() + 28 : 8;
    const int available = qMax(60, qMin(ui->screenSelectorWidget->maximumWidth(), 200) - reserve);
    ui->screenNameLabel->setText(ui->screenNameLabel->fontMetrics().elidedText(name, Qt::ElideRight, available));
    ui->screenNameLabel->setToolTip(QStringLiteral("%1 · %2 × %3").arg(name).arg(size.width()).arg(size.height()));
    const QString text = QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
    ui->captureRatioComboBox->setItemText(0, text);
    if (ui->captureRatioComboBox->currentIndex() == 0 && ui->captureRatioComboBox->lineEdit()) {
        ui->captureRatioComboBox->lineEdit()->setText(text);
        fitCaptureRatioWidth();
    }
    ui->captureRatioComboBox->setToolTip(tr("Select capture ratio") + QStringLiteral(" · %1 × %2").arg(size.width()).arg(size.height()));
    QTimer::singleShot(0, this, [this] { centerCaptureRatioEditor(); });
}

bool SCMainWindow::fitCaptureRatioWidth()
{
    QComboBox* combo = ui->captureRatioComboBox;
    QLineEdit* editor = combo->lineEdit();
    if (!editor)
        return false;
    const int padding = editor->width() > 0 && editor->width() < combo->width() ? combo->width() - editor->width() : 30;
    const int target = qMax(100, editor->fontMetrics().horizontalAdvance(editor->text()) + padding + 12);
    if (combo->minimumWidth() == target && combo->maximumWidth() == target)
        return false;
    combo->setFixedWidth(target);
    return true;
}

void SCMainWindow::centerCaptureRatioEditor()
{
    QLineEdit* editor = ui->captureRatioComboBox->lineEdit();
    if (!editor)
        return;
    if (fitCaptureRatioWidth()) {
        QTimer::singleShot(0, this, [this] { centerCaptureRatioEditor(); });
        return;
    }
    const QRect geometry = editor->geometry();
    const QVariant placed = editor->property("captureRatioCenteredGeometry");
    if (placed.toRect().isValid() && placed.toRect() == geometry)
        return;
    const QRect shifted = geometry.translated(kEditorShift, 0);
    editor->setGeometry(shifted);
    editor->setProperty("captureRatioCenteredGeometry", shifted);
}

void SCMainWindow::setupRecordTargetsMenu()
{
    connect(qApp, &QGuiApplication::screenAdded, this, [this] { updateScreenPreview(); });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this](QScreen* screen) {
        if (screen == recordTargetScreen)
            recordTargetScreen = QGuiApplication::primaryScreen();
        updateScreenPreview();
    });
    connect(ui->screenDropDownBtn, &QPushButton::clicked, this, [this] {
        if (isRecording || isExternalRecorderActive())
            return;
        auto* menu = new QMenu(this);
        connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
        menu->setStyleSheet(QStringLiteral(
            "QMenu { background-color: #28282E; border: 1px solid #1E1E1E; padding: 5px; }"
            "QMenu::item { color: #99A1B0; padding: 5px 10px; border: none; border-bottom: 1px solid #1E1E1E; font-size: 11px; }"
            "QMenu::item:selected { background-color: #37373D; color: #FFFFFF; }"
            "QMenu::item:hover { background-color: #2A2D2E; color: #FFFFFF; }"
            "QMenu::indicator { width: 12px; height: 12px; left: 4px; }"
            "QMenu::indicator:non-exclusive:checked { image: url(:/res/forms/images/check.svg); }"
            "QMenu::right-arrow { image: url(:/res/forms/images/right-arrow.svg); width: 16px; height: 16px; margin-right: 5px; }"));
        const QString current = getQScreenDeviceId(recordTargetScreen);
        for (QScreen* screen : QGuiApplication::screens()) {
            const QSize size = physicalSize(screen);
            QAction* entry = menu->addAction(QStringLiteral("%1: %2 x %3").arg(screen->name()).arg(size.width()).arg(size.height()));
            entry->setCheckable(true);
            entry->setData(getQScreenDeviceId(screen));
            entry->setChecked(entry->data().toString() == current);
            connect(entry, &QAction::triggered, this, [this, entry] { chooseTargetScreen(entry->data().toString(), entry->text()); });
        }
        if (QGuiApplication::screens().isEmpty())
            menu->addAction(tr("No screens available"))->setEnabled(false);
        const QPoint below = ui->screenSelectorWidget->mapToGlobal(QPoint(0, ui->screenSelectorWidget->height()));
        QTimer::singleShot(0, menu, [menu, below] { menu->popup(below); });
    });
}

void SCMainWindow::chooseTargetScreen(const QString& id, const QString& text)
{
    if (screenSourceReady) {
        const int index = obsWrapper->getRecordTargetIds().indexOf(id);
        const QStringList names = obsWrapper->getRecordTargets();
        if (index >= 0 && index < names.size())
            obsWrapper->updateRecordItem(names.at(index).toUtf8().constData(), RECORD_TYPE_DISPLAY, false, 0, 0, 0, 0);
    }
    recordTargetDeviceId = id;
    recordTargetId = text;
    SCLogger::instance()->debug(QStringLiteral("Finding screen for device ID: %1").arg(id));
    QScreen* found = nullptr;
    if (!id.isEmpty()) {
        for (QScreen* screen : QGuiApplication::screens()) {
            const QString screenId = getScreenDeviceId(screen->name(), screen->geometry());
            SCLogger::instance()->debug(QStringLiteral("Screen %1 has device ID: %2").arg(screen->name(), screenId));
            if (screenId == id) {
                found = screen;
                SCLogger::instance()->debug(QStringLiteral("Found matching screen: %1").arg(screen->name()));
                break;
            }
        }
    }
    if (!found) {
        found = QGuiApplication::primaryScreen();
        SCLogger::instance()->debug(QStringLiteral("Falling back to primary screen: %1").arg(found ? found->name() : QString()));
    }
    recordTargetScreen = found;
    updateScreenPreview();
    if (fullscreenToolbar) {
        fullscreenToolbar->setTargetScreen(recordTargetScreen);
        if (recordingMode == FullScreenMode && screenCaptureEnabled) {
            fullscreenToolbar->hideToolbar();
            fullscreenToolbar->showToolbar();
        }
    }
    if (recordingMode == FullScreenMode && recordTargetScreen) {
        regionStart = QPoint(0, 0);
        regionEnd = QPoint(recordTargetScreen->geometry().width(), recordTargetScreen->geometry().height());
        setupRecordingArea();
    }
}
