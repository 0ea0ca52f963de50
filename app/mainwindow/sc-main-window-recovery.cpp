// Recordings an earlier run left unfinished (a kill, a crash, a power cut, a lost display): repaired
// on a worker at start-up, then listed and announced. Each stays in the journal until its file is in
// place and listed, so a start cut short meanwhile leaves it to the next one.

#include "mainwindow/sc-main-window.h"

#include "engine/sc-recording-journal.h"
#include "files/sc-file-data.h"
#include "files/sc-file-manager.h"
#include "foundation/sc-logger.h"
#include "widgets/sc-message-window.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

void SCMainWindow::recoverUnfinishedRecordings()
{
    const SCRecordingJournal journal(SCRecordingJournal::defaultFolder(), toolsFolder);
    const QList<SCRecordingJournal::Entry> unfinished = journal.unfinished();
    if (unfinished.isEmpty())
        return;
    const QString saveFolder = saveLocation();
    QPointer<SCMainWindow> window(this);
    (void)QtConcurrent::run([journal, unfinished, saveFolder, window] {
        QList<RecoveredRecording> results;
        for (const SCRecordingJournal::Entry& entry : unfinished)
            results.append({ entry, journal.recover(entry, saveFolder) });
        QMetaObject::invokeMethod(qApp, [window, results] {
            if (window)
                window->showRecoveredRecordings(results);
        }, Qt::QueuedConnection);
    });
}

void SCMainWindow::showRecoveredRecordings(const QList<RecoveredRecording>& results)
{
    using Outcome = SCRecordingJournal::Outcome;
    const SCRecordingJournal journal(SCRecordingJournal::defaultFolder(), toolsFolder);
    QStringList listed;
    if (fileManager) {
        for (const FileData& file : fileManager->getAllFiles())
            listed.append(file.filepath);
    }
    int recovered = 0;
    QStringList paragraphs;
    for (const RecoveredRecording& result : results) {
        const QString path = QDir::cleanPath(result.entry.path);
        const bool keep = result.outcome == Outcome::Recovered || result.outcome == Outcome::KeptAsIs
            || result.outcome == Outcome::KeptForRetry;
        // A run that ended right after listing its file, before clearing its entry, listed it already;
        // so did a start that could only list it as it was.
        if (keep && fileManager && !listed.contains(path)) {
            fileManager->addFile(path, result.entry.kind);
            listed.append(path);
            ++recovered;
        }
        switch (result.outcome) {
        case Outcome::KeptForRetry: {
            const QString text
                = tr("%1 could not be repaired because its disk is full. It is listed as it is, and Zentravo repairs it at its next start once there is room.")
                      .arg(QFileInfo(path).fileName());
            SCLogger::instance()->warning(text);
            paragraphs.append(text);
            break;
        }
        case Outcome::Lost: {
            const QString text = tr("%1 was cut short before anything that plays was written, so nothing of it could be kept.")
                                     .arg(QFileInfo(path).fileName());
            SCLogger::instance()->warning(text);
            paragraphs.append(text);
            break;
        }
        default:
            break;
        }
        // Listed (or never to be): the entry goes. One kept for a retry, or not looked at, stays.
        if (result.outcome != Outcome::KeptForRetry && result.outcome != Outcome::Undecided)
            journal.end(result.entry.path);
    }
    if (recovered > 0) {
        const QString text = recovered == 1
            ? tr("1 recording was recovered after Zentravo closed unexpectedly")
            : tr("%1 recordings were recovered after Zentravo closed unexpectedly").arg(recovered);
        SCLogger::instance()->info(text);
        paragraphs.prepend(text);
    }
    if (paragraphs.isEmpty() || quitting)
        return;
    SCMessageWindow::notify(recovered > 0 ? SCMessageWindow::Information : SCMessageWindow::Warning, this,
        recovered > 0 ? tr("Recording Recovered") : tr("Recording Not Recovered"), paragraphs.join(QStringLiteral("\n\n")));
}
