// Files page: the type tabs, the list's filter, the delete button's visibility and the folder button.

#include "mainwindow/sc-main-window.h"

#include "files/sc-file-manager.h"
#include "foundation/sc-logger.h"

#include "ui_sc-main-window.h"

#include <QDesktopServices>
#include <QDir>
#include <QItemSelectionModel>
#include <QStandardPaths>
#include <QUrl>

void SCMainWindow::updateFileTable(const QString& type)
{
    if (!fileManager)
        return;
    fileManager->updateListView(ui->fileListView, type);
    QItemSelectionModel* selection = ui->fileListView->selectionModel();
    if (!selection)
        return;
    // Only the window's own previous handler goes: the view's and the list's connections stay.
    disconnect(fileSelectionConnection);
    fileSelectionConnection = connect(selection, &QItemSelectionModel::selectionChanged, this, [this] {
        ui->deleteFilesBtn->setVisible(ui->fileListView->selectionModel()->selectedIndexes().size() > 1);
        ui->fileListView->viewport()->update();
    });
}

namespace {

void checkOnly(QAbstractButton* checked, std::initializer_list<QAbstractButton*> unchecked)
{
    checked->setChecked(true);
    for (QAbstractButton* button : unchecked)
        button->setChecked(false);
}

}

void SCMainWindow::onVideoTabClicked()
{
    checkOnly(ui->videoTab, { ui->audioTab, ui->imageTab });
    updateFileTable(QStringLiteral("video"));
}

void SCMainWindow::onAudioTabClicked()
{
    checkOnly(ui->audioTab, { ui->videoTab, ui->imageTab });
    updateFileTable(QStringLiteral("audio"));
}

void SCMainWindow::onImageTabClicked()
{
    checkOnly(ui->imageTab, { ui->videoTab, ui->audioTab });
    updateFileTable(QStringLiteral("screenshot"));
}

void SCMainWindow::onOpenTypeFolderClicked()
{
    const QString folder = ui->imageTab->isChecked() ? settings.value(QStringLiteral("screenshot/saveLocation")).toString()
                                                     : saveLocation();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

QString SCMainWindow::saveLocation() const
{
    // A relative folder would land wherever the program was started from, and the list would keep
    // paths that mean nothing after the next start from elsewhere; an empty one would mean "/".
    const QString stored = settings.value(QStringLiteral("recording/saveLocation")).toString();
    if (QDir::isAbsolutePath(stored))
        return stored;
    const QString fallback = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + QStringLiteral("/Zentravo");
    static bool reported = false;
    if (!reported) {
        reported = true;
        SCLogger::instance()->warning(
            QStringLiteral("[recording] The recordings folder \"%1\" is not a full path; recording to %2").arg(stored, fallback));
    }
    return fallback;
}
