#pragma once

#include <QObject>
#include <QSettings>
#include <QString>

class QPixmap;

// Turns a captured pixmap into a screenshot file in the format and folder of the settings, and
// optionally puts it on the clipboard. Captures nothing itself. GUI thread only.
class SCScreenshot : public QObject {
    Q_OBJECT

public:
    explicit SCScreenshot(QObject* parent = nullptr);

    // Saves `pixmap` to `path`, or with an automatic name in the screenshot folder when `path` is
    // empty (a number is added when that name is taken). Creates missing folders. Emits
    // screenshotSaved() and returns true when the file was written; emits error() and returns
    // false otherwise.
    bool saveScreenshot(const QPixmap& pixmap, const QString& path);
    QString getLastSavedPath() const;
    // "Screenshot_<yyyy-MM-dd_hh-mm-ss>.<format>" from the current local time, without folder.
    QString generateFileName() const;
    // Creates the folder with its missing parents; returns its absolute path.
    QString ensureDirectoryExists(const QString& path) const;

signals:
    void screenshotSaved(const QString& path);
    void error(const QString& message);

private:
    // The folder of automatically named files; the default folder when the setting is not a full path,
    // never the file-system root.
    QString configuredDirectory() const;
    QString uniqueAutomaticPath() const;

    QString m_saveDirectory;
    QString m_lastSavedPath;
    QSettings m_settings;
};
