#pragma once

#include <QList>
#include <QString>

// A small record, in the application-data folder, of the recording being written. A recording that
// ends normally clears it; one cut short by a kill, a crash or a power cut leaves it behind, and the
// next start finds the file through it, rewrites it into a finished file of the same format (ffmpeg,
// copying the streams, beside the program) and hands it back to be listed.
class SCRecordingJournal {
public:
    struct Entry {
        QString path;
        QString kind; // "video" or "audio", as the file list stores it
    };

    // `folder` holds the record; `toolsFolder` the ffmpeg used for the repair (empty: beside the program).
    explicit SCRecordingJournal(const QString& folder = defaultFolder(), const QString& toolsFolder = {});

    static QString defaultFolder();

    // Notes that `path` is being recorded; false (and logged) when the record cannot be written.
    bool begin(const QString& path, const QString& kind) const;
    // The recording finished (or left no file) and was handed to the file list.
    void end() const;

    // The recordings an earlier run left unfinished; the record is cleared. Quick: reads one small file.
    QList<Entry> takeUnfinished() const;
    // Makes the file of `entry` playable where it can (blocking: runs ffmpeg over the whole file); false
    // when nothing playable is left. Any thread.
    bool repair(const Entry& entry) const;

private:
    QString recordPath() const;

    QString folder;
    QString toolsFolder;
};
