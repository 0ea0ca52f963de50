// What recording control needs of the window shell before the shell's own versions land: the files
// page tabs, the save folder, the permissions review window, bringing the window back, leaving an
// audio-only format, and the record card's click. Kept minimal; the shell replaces them.

#include "mainwindow/sc-main-window.h"

#include "engine/sc-obs-wrapper.h"
#include "files/sc-file-manager.h"
#include "foundation/sc-format-tables.h"

#include "ui_sc-main-window.h"

#include <QMouseEvent>

namespace {

// Turns a left click on the record card into a start or a stop.
class RecordCardInput : public QObject {
public:
    RecordCardInput(QObject* parent, std::function<void()> onClick)
        : QObject(parent)
        , onClick(std::move(onClick))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            auto* card = qobject_cast<QWidget*>(watched);
            if (card && card->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
                onClick();
        }
        return false;
    }

private:
    std::function<void()> onClick;
};

}

void SCMainWindow::setupRecordCardInput()
{
    ui->recordingControlWidget->installEventFilter(new RecordCardInput(this, [this] {
        if (isRecording || isExternalRecorderActive() || obsWrapper->isRecordingStart())
            stopRecording();
        else
            startRecording(false);
    }));
}

void SCMainWindow::showFromTray()
{
    if (quickRecordBar)
        quickRecordBar->hide();
    show();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
    updateQuickRecordBar();
}

void SCMainWindow::updateTrayState() { }

void SCMainWindow::onVideoTabClicked()
{
    showFileTab(QStringLiteral("video"));
}

void SCMainWindow::onAudioTabClicked()
{
    showFileTab(QStringLiteral("audio"));
}

void SCMainWindow::showFileTab(const QString& type)
{
    ui->videoTab->setChecked(type == QStringLiteral("video"));
    ui->audioTab->setChecked(type == QStringLiteral("audio"));
    ui->imageTab->setChecked(false);
    if (fileList())
        fileList()->updateListView(ui->fileListView, type);
}

QString SCMainWindow::saveLocation() const
{
    return settings.value(QStringLiteral("recording/saveLocation")).toString();
}

void SCMainWindow::initReviewPermissionsWindow()
{
    if (reviewPermissionsWindow)
        return;
    reviewPermissionsWindow = services.secondaryWindows->createReviewPermissionsWindow(this);
    if (reviewPermissionsWindow)
        connect(reviewPermissionsWindow, &QObject::destroyed, this, [this] { reviewPermissionsWindow = nullptr; });
}

void SCMainWindow::changeFormatFromAudioToMP4()
{
    if (currentOutputFormat() < int(OutputFormat::MP3))
        return;
    setComboBoxByText(ui->recordFormatComboBox, QStringLiteral("MP4"));
    settings.setValue(QStringLiteral("recording/format"), QStringLiteral("MP4"));
}
