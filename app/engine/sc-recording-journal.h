#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// A small record, in the application-data folder, of the recordings being written. A recording that
// ends normally leaves it; one cut short by a kill, a crash or a power cut stays in it, and the next
// start finds the file through it, rewrites it into a finished file of the same format (ffmpeg,
// copying the streams, beside the program) and hands it back to be listed. An entry stays until its
// file is in place and listed, so a start cut short while it repairs leaves the work to the next one.
//
// Only files this program wrote are touched: an entry names the file's device and inode, taken when
// the recording created it, and the file must still be that regular file under that name. An entry
// of an earlier version, which has no identity, is taken only for a recording's name directly in the
// save folder. Every change of the record is one atomic rewrite under a lock: any thread.
class SCRecordingJournal {
public:
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        bool isValid() const { return inode != 0; }
        bool operator==(const Identity& other) const { return device == other.device && inode == other.inode; }
    };

    struct Entry {
        QString path;
        QString kind; // "video" or "audio", as the file list stores it
        // The file the recording created; invalid in an entry of an earlier version.
        Identity identity;
        // The repaired copy, noted before it replaces the file: once in place, the file is this one.
        Identity repaired;
        // The output stopped and wrote its file completely; only the listing may be missing.
        bool finished = false;
    };

    enum class Outcome {
        Recovered, // repaired, or found complete: list it
        KeptForRetry, // the repair could not be written for want of space: list it as it is, keep the entry
        KeptAsIs, // the repair failed otherwise, but the file plays as it is: list it
        Lost, // nothing that plays: not listed
        NotOurs, // not a file this program wrote, or gone: left alone, not listed
        Undecided, // the tools could not be run: the entry stays for the next start
    };

    // `folder` holds the record; `toolsFolder` the ffmpeg and ffprobe used (empty: beside the program).
    explicit SCRecordingJournal(const QString& folder = defaultFolder(), const QString& toolsFolder = {});

    static QString defaultFolder();
    // Whether `fileName` is one the recording control gives a recording of `kind`.
    static bool isRecordingName(const QString& fileName, const QString& kind);

    // Creates the new, empty file `path` that the recording is about to write and notes it; false
    // (and logged) when the file was there already or the record cannot be written.
    bool begin(const QString& path, const QString& kind) const;
    // The recording's output stopped: the file is complete.
    void markFinished(const QString& path) const;
    // The recording was handed to the file list (or left no file): its entry goes.
    void end(const QString& path) const;
    // A start that failed: the entry goes, and so does the file `begin` created when nothing was written.
    void discard(const QString& path) const;

    // The recordings an earlier run left unfinished. Quick: reads one small file.
    QList<Entry> unfinished() const;

    // Checks that `entry` names a file this program wrote (an entry of an earlier version: in
    // `saveFolder`), and makes it playable where it can. Blocking (ffmpeg over the whole file); any
    // thread. The entry stays; the caller ends it once the file is listed, unless the outcome is
    // KeptForRetry or Undecided.
    Outcome recover(const Entry& entry, const QString& saveFolder) const;

    // Rewrites the file of `entry` into a finished file (through a hidden copy beside it that
    // replaces it only once it plays); false when it could not. An entry with an identity is
    // replaced only while its file is still that file.
    bool repair(const Entry& entry) const;

private:
    QString recordPath() const;
    // Whether the file at `path` holds a packet ffmpeg can read; false, with *ran false, when
    // ffprobe could not run.
    bool plays(const QString& path, bool* ran = nullptr) const;
    void setIdentity(const QString& path, const Identity& identity, bool repaired) const;
    // Whether `entry` names a file this program wrote, with its size and whether it is the repaired
    // copy already; an entry of an earlier version gets the file's identity, in the record too.
    bool isOwnFile(Entry& entry, const QString& saveFolder, qint64* size, bool* repaired) const;

    QString folder;
    QString toolsFolder;
};
