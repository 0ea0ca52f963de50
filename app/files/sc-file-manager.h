#pragma once

#include "files/sc-file-data.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QListView;
class QStandardItemModel;

// The list of every file the application produced (recordings and screenshots), kept in
// "<application data>/file_data.json" across restarts and shown in the main window's files page
// with edit, show-in-folder, camera-file and delete actions per row. GUI thread only.
class SCFileManager : public QObject {
    Q_OBJECT

public:
    class FileItemDelegate;

    // Model roles: an entry's full path, and true when its file is missing.
    static constexpr int kPathRole = Qt::UserRole + 1;
    static constexpr int kMissingRole = Qt::UserRole + 2;

    // Loads the list file. The editor is looked for in `toolsFolder` (default: beside the executable)
    // unless the store key "editor/program" names one by absolute path.
    explicit SCFileManager(QObject* parent = nullptr, const QString& toolsFolder = {});
    // Saves the list one last time.
    ~SCFileManager() override;

    // The row clicks of the bound view: edit, show in folder, show camera file, delete, double-click open.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // --- store -------------------------------------------------------------------------------
    // Replaces the list with the entries of the list file, also those whose files are missing now
    // (on a drive that is not mounted, say): only the user removes entries. A list file that cannot be read or parsed is renamed to
    // "file_data.json.broken-<yyyyMMdd-HHmmss>" and reported at start-up; false then.
    bool loadFromFile();
    // Writes the whole list, replacing the file only once the new one is complete. False, with the
    // reason in `error`, when that fails, or when a broken list file could not be set aside this run
    // (it is never overwritten).
    bool saveToFile(QString* error = nullptr);
    // Puts a new entry {path, type, now} at the front of the list and saves; a failed save is told
    // to the user once per run, and the entry stays in the list. The caller refreshes the view.
    void addFile(const QString& path, const QString& type);
    QList<FileData> getAllFiles() const;
    // The entries whose "type" equals `type` exactly, in list order.
    QList<FileData> getFilesByType(const QString& type) const;
    // "<application data>/file_data.json"; creates the folder when it is missing.
    QString getDataFilePath() const;

    // --- editor hand-off ---------------------------------------------------------------------
    // Writes "<application data>/video_editor_params.ini" for the entry at `path` (the file, its
    // camera file and its mouse-tracking file when they exist) and returns its path. Returns an empty
    // string, with the reason in `error`, when a path holds a double quote, backslash or line break
    // (the file format cannot carry them) or the file could not be written; the old file stays then.
    QString writeParamsIniFile(const QString& path, QString* error = nullptr) const;
    // Writes the parameters file and starts the editor detached on it. Tells the user and returns
    // false when the editor is missing, the file cannot be written or the editor does not start.
    bool openInEditor(const QString& path);

    // --- view and row actions ----------------------------------------------------------------
    // Binds `view` and rebuilds its rows from the entries of type `filter` (empty: all). The row of a
    // file that is missing now is greyed and offers only Delete. The selection is lost.
    void updateListView(QListView* view, const QString& filter);
    // Selects, makes current and scrolls to row `row` of the bound view, when it exists.
    void selectListViewItemByIndex(int row);
    // Reverses the whole list (all types), refreshes the bound view and saves.
    void reverseFileOrder();
    // Asks for confirmation, then removes the selected entries (and their files when the user ticks
    // the box). An entry whose file could not be removed stays listed, and the user is told.
    void deleteSelectedFiles(QListView* view);
    // Shows the file in the desktop's file manager (FileManager1 on the session bus), else opens its
    // folder with xdg-open; when that is missing or fails, tells the user where the file is. Does not
    // wait for either.
    void showInFolder(const QString& path);
    // Opens the file with the desktop's default application for it.
    void openFile(const QString& path);

    // "<folder>/<name without extension>_camera.mp4": the webcam recording beside a recording.
    static QString cameraFilePath(const QString& path);

private:
    // The application-data folder, created with its parents when missing.
    static QString dataFolder();
    void setBrokenListAside(const QString& path, const QString& reason);
    // Saves after a change; tells the user of the first failure of the run, after the caller's work.
    void saveChanges();
    void deleteEntryAfterConfirmation(const QString& path);
    void openContainingFolder(const QString& path);
    // Removes the first entry with exactly this path; true when there was one.
    bool removeFirstEntry(const QString& path);
    QString editorProgram() const;
    QWidget* messageParent() const;
    void tellUser(const QString& title, const QString& text) const;
    void tellNotDeleted(const QStringList& paths) const;

    QList<FileData> fileList;
    QPointer<QListView> listView;
    QStandardItemModel* itemModel = nullptr;
    FileItemDelegate* itemDelegate = nullptr;
    QString m_toolsFolder;
    // Set when a broken list file could not be renamed: saving would destroy it.
    bool m_saveBlocked = false;
    bool m_saveFailureReported = false;
};
