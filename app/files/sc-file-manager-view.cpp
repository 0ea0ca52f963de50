// The file list's view: binding and rebuilding the rows, selection, order, the row clicks and the
// deletions.

#include "files/sc-file-delete-box.h"
#include "files/sc-file-item-delegate.h"
#include "files/sc-file-manager.h"
#include "foundation/sc-logger.h"
#include "widgets/sc-message-window.h"

#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QMouseEvent>
#include <QStandardItemModel>

#include <functional>

namespace {

const char* const kFilterProperty = "currentFilter";

// True when the file is gone from disk afterwards (also when it was gone before).
bool removeFromDisk(const QString& path)
{
    return QFile::remove(path) || !QFileInfo::exists(path);
}

}

void SCFileManager::updateListView(QListView* view, const QString& filter)
{
    if (!view)
        return;
    listView = view;
    itemModel->clear();
    const QList<FileData> files = filter.isEmpty() ? getAllFiles() : getFilesByType(filter);

    view->setModel(itemModel);
    view->setItemDelegate(itemDelegate);
    view->setMouseTracking(true);
    view->setFocusPolicy(Qt::NoFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->viewport()->setAttribute(Qt::WA_Hover);
    view->viewport()->installEventFilter(this);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setProperty(kFilterProperty, filter);

    for (const FileData& entry : files) {
        // A missing file (moved away, or on a drive not mounted now) keeps its row, so that the user
        // can remove the entry.
        const QFileInfo file(entry.filepath);
        auto* item = new QStandardItem(file.fileName());
        item->setData(entry.filepath, kPathRole);
        item->setData(!file.exists(), kMissingRole);
        itemModel->appendRow(item);
    }
    view->removeEventFilter(this);
    view->installEventFilter(this);
}

void SCFileManager::selectListViewItemByIndex(int row)
{
    if (!listView || row < 0 || row >= fileList.size())
        return;
    const QModelIndex index = itemModel->index(row, 0);
    if (!index.isValid())
        return;
    listView->clearSelection();
    listView->setCurrentIndex(index);
    listView->selectionModel()->select(index, QItemSelectionModel::Select);
    listView->scrollTo(index);
}

void SCFileManager::reverseFileOrder()
{
    if (!listView || fileList.isEmpty())
        return;
    std::reverse(fileList.begin(), fileList.end());
    updateListView(listView, listView->property(kFilterProperty).toString());
    saveChanges();
}

QString SCFileManager::cameraFilePath(const QString& path)
{
    const QFileInfo info(path);
    return info.path() + u'/' + info.completeBaseName() + QStringLiteral("_camera.mp4");
}

bool SCFileManager::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: a list view being destroyed still sends events, and is no list view any more.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return QObject::eventFilter(watched, event);
    if (!listView || (watched != listView && watched != listView->viewport()))
        return QObject::eventFilter(watched, event);

    const QPoint position = listView->viewport()->mapFrom(
        static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event)->position().toPoint());
    const QModelIndex index = listView->indexAt(position);
    if (!index.isValid())
        return false;
    const QString path = index.data(kPathRole).toString();
    const bool missing = index.data(kMissingRole).toBool();

    if (event->type() == QEvent::MouseButtonDblClick) {
        if (!path.isEmpty() && !missing)
            openFile(path);
        return false;
    }

    const QString cameraFile = cameraFilePath(path);
    const FileItemDelegate::Areas area
        = FileItemDelegate::areas(listView->visualRect(index), QFileInfo::exists(cameraFile), missing);
    // A press on an icon is consumed, also when a row without a path has nothing to do.
    const std::pair<QRect, std::function<void()>> actions[] = {
        { area.edit, [&] { openInEditor(path); } },
        { area.folder, [&] { showInFolder(path); } },
        { area.camera, [&] { showInFolder(cameraFile); } },
        { area.remove, [&] { deleteEntryAfterConfirmation(path); } },
    };
    for (const auto& [rect, action] : actions) {
        if (rect.contains(position)) {
            if (!path.isEmpty())
                action();
            return true;
        }
    }
    return false;
}

void SCFileManager::deleteEntryAfterConfirmation(const QString& path)
{
    SCFileDeleteBox box(
        tr("Do you want to delete this file?"), tr("Delete file from disk as well."));
    if (!box.confirm())
        return;
    if (box.deleteFromDisk() && !removeFromDisk(path)) {
        tellNotDeleted({ path });
        return;
    }
    removeFirstEntry(path);
    // The rows may have been rebuilt while the box was open: find the row by its path.
    const QModelIndexList rows = itemModel->match(itemModel->index(0, 0), kPathRole, path, 1, Qt::MatchExactly);
    if (!rows.isEmpty())
        itemModel->removeRow(rows.first().row());
    saveChanges();
}

void SCFileManager::deleteSelectedFiles(QListView* view)
{
    if (!view || !view->selectionModel())
        return;
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    // Taken before the box runs: a file added meanwhile rebuilds the rows under these indexes.
    QStringList paths;
    for (const QModelIndex& index : selected) {
        const QString path = index.data(kPathRole).toString();
        if (!path.isEmpty())
            paths << path;
    }

    SCFileDeleteBox box(tr("Do you want to delete %1 files?").arg(selected.size()),
        tr("Delete files from disk as well."));
    if (!box.confirm())
        return;
    QStringList kept;
    for (const QString& path : std::as_const(paths)) {
        if (box.deleteFromDisk() && !removeFromDisk(path)) {
            kept << path;
            continue;
        }
        removeFirstEntry(path);
    }
    saveChanges();
    updateListView(view, view->property(kFilterProperty).toString());
    if (!kept.isEmpty())
        tellNotDeleted(kept);
}

void SCFileManager::tellNotDeleted(const QStringList& paths) const
{
    tellUser(tr("Delete"),
        tr("Could not delete from disk, so these stay in the list: %1").arg(paths.join(QStringLiteral(", "))));
}

QWidget* SCFileManager::messageParent() const
{
    return listView ? listView->window() : nullptr;
}

void SCFileManager::tellUser(const QString& title, const QString& text) const
{
    SCLogger::instance()->warning(QStringLiteral("[files] ") + text);
    SCMessageWindow::warning(messageParent(), title, text, SCMessageWindow::Ok);
}
