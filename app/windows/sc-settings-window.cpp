#include "windows/sc-settings-window.h"

#include "ui_sc-settings-window.h"

#include "engine/sc-obs-wrapper.h"
#include "platform/qwk-widget-window-agent.h"
#include "widgets/sc-folder-chooser.h"
#include "widgets/sc-switch-widget.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// Page ids, shared by the page buttons and the stacked pages.
enum Page { RecordingPage = 0, ScreenshotPage = 1, MousePage = 2, HotkeysPage = 3 };

const QString kRecordingSaveLocationKey = QStringLiteral("recording/saveLocation");
const QString kScreenshotSaveLocationKey = QStringLiteral("screenshot/saveLocation");
const QString kWindowSizeKey = QStringLiteral("settingsWindow/size");

}

SCSettingsWindow::SCSettingsWindow(QWidget* parent)
    : SCSettingsWindow(OBSWrapper::availableHardwareVideoEncoders(), parent)
{
}

SCSettingsWindow::SCSettingsWindow(const QStringList& encoderProviders, QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::SCSettingsWindow)
    , navigationGroup(new QButtonGroup(this))
{
    setupUi(encoderProviders);
    setupConnections();
    setWindowTitle(tr("Settings"));
    loadSettings();
    ui->recordingSettingsTab->setChecked(true);
    ui->settingsPages->setCurrentIndex(RecordingPage);
}

SCSettingsWindow::~SCSettingsWindow()
{
    // A key editor that has the focus loses it while the widgets are torn down and then reports a
    // finished edit; the window must not answer once its rows are going.
    for (QKeySequenceEdit* edit : std::as_const(hotkeyEdits))
        edit->disconnect(this);
    delete ui;
}

void SCSettingsWindow::setupUi(const QStringList& encoderProviders)
{
    ui->setupUi(this);
    modernizeUi(encoderProviders);
    auto* agent = new QWK::WidgetWindowAgent(this);
    agent->setup(this);
    ui->titleWidget->installEventFilter(this);
    loadStyleSheet();
    navigationGroup->setExclusive(true);
    navigationGroup->addButton(ui->recordingSettingsTab, RecordingPage);
    navigationGroup->addButton(ui->screenshotSettingsTab, ScreenshotPage);
    navigationGroup->addButton(ui->mouseSettingsTab, MousePage);
    navigationGroup->addButton(ui->hotkeysSettingsTab, HotkeysPage);
}

void SCSettingsWindow::setupConnections()
{
    connect(navigationGroup, &QButtonGroup::idClicked, this, &SCSettingsWindow::onTabChanged);
    connect(ui->buttonBox, &QDialogButtonBox::clicked, this, &SCSettingsWindow::onButtonBoxClicked);
    for (auto it = hotkeyEdits.cbegin(); it != hotkeyEdits.cend(); ++it) {
        const SCHotkeys::Action action = it.key();
        connect(it.value(), &QKeySequenceEdit::editingFinished, this, [this, action] { onHotkeyEdited(action); });
        if (QToolButton* clear = hotkeyClearButtons.value(action))
            connect(clear, &QToolButton::clicked, this, [this, action] { onHotkeyCleared(action); });
    }
    connect(ui->showCursorCheckBox, &SCSwitchWidget::checkedChanged, this, [this](bool on) {
        if (!on)
            ui->highlightCursorCheckBox->setChecked(false);
    });
    connect(ui->highlightCursorCheckBox, &SCSwitchWidget::checkedChanged, this, [this](bool on) {
        if (on)
            ui->showCursorCheckBox->setChecked(true);
        if (mouseEffectCard)
            mouseEffectCard->setVisible(on);
    });
    connect(ui->lastPartCheckBox, &SCSwitchWidget::checkedChanged, this,
        [this](bool on) { ui->lastSecondLineEdit->setReadOnly(!on); });
}

void SCSettingsWindow::onTabChanged(int id)
{
    ui->settingsPages->setCurrentIndex(id);
}

void SCSettingsWindow::onButtonBoxClicked(QAbstractButton* button)
{
    if (button == ui->buttonBox->button(QDialogButtonBox::Save)) {
        // A refused Save leaves the window open, so the user can correct the named value.
        if (saveSettings())
            close();
    } else if (button == ui->buttonBox->button(QDialogButtonBox::Cancel)) {
        close();
    }
}

void SCSettingsWindow::chooseFolder(const QString& caption, const QString& key, QLineEdit* lineEdit)
{
    const QString folder = SCFolderChooser::chooseFolder(this, caption, lineEdit->text());
    if (folder.isEmpty())
        return;
    lineEdit->setText(folder);
    settings.setValue(key, folder);
}

void SCSettingsWindow::on_changeRecordingFileLocationBtn_clicked()
{
    chooseFolder(tr("Choose Save Location"), kRecordingSaveLocationKey, ui->recordingFileLocationLE);
}

void SCSettingsWindow::on_changeScreenshotFileLocationBtn_clicked()
{
    chooseFolder(tr("Choose Screenshot Save Location"), kScreenshotSaveLocationKey, ui->screenshotFileLocationLE);
}

void SCSettingsWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
}

void SCSettingsWindow::hideEvent(QHideEvent* event)
{
    if (!isMinimized() && !isMaximized())
        settings.setValue(kWindowSizeKey, size());
    QMainWindow::hideEvent(event);
}
