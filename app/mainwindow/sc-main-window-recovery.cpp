// Recordings an earlier run left unfinished (a kill, a crash, a power cut, a lost display): repaired
// on a worker at start-up, then listed and announced.

#include "mainwindow/sc-main-window.h"

#include "engine/sc-recording-journal.h"
#include "files/sc-file-data.h"
#include "files/sc-file-manager.h"
#include "foundation/sc-logger.h"
#include "widgets/sc-message-window.h"

#include <QApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

void SCMainWindow::recoverUnfinishedRecordings()
{
    const SCRecordingJournal journal(SCRecordingJournal::defaultFolder(), toolsFolder);
    const QList<SCRecordingJournal::Entry> unfinished = journal.takeUnfinished();
    if (unfinished.isEmpty())
        return;
    QPointer<SCMainWindow> window(this);
    (void)QtConcurrent::run([journal, unfinished, window] {
        QList<SCRecordingJournal::Entry> recovered;
        for (const SCRecordingJournal::Entry& entry : unfinished) {
            if (journal.repair(entry))
                recovered.append(entry);
        }
        QMetaObject::invokeMethod(qApp, [window, recovered] {
            if (!window || recovered.isEmpty())
                return;
            window->showRecoveredRecordings(recovered);
        }, Qt::QueuedConnection);
    });
}

void SCMainWindow::showRecoveredRecordings(const QList<SCRecordingJournal::Entry>& recovered)
{
    if (fileManager) {
        // A run that ended right after listing its file, before clearing its record, listed it already.
        QStringList listed;
        for (const FileData& file : fileManager->getAllFiles())
            listed.append(file.filepath);
        for (const SCRecordingJournal::Entry& entry : recovered) {
            if (!listed.contains(entry.path))
                fileManager->addFile(entry.path, entry.kind);
        }
    }
    const QString text = recovered.size() == 1
        ? tr("1 recording was recovered after Zentravo closed unexpectedly")
        : tr("%1 recordings were recovered after Zentravo closed unexpectedly").arg(recovered.size());
    SCLogger::instance()->info(text);
    if (!quitting)
        SCMessageWindow::information(this, tr("Recording Recovered"), text, SCMessageWindow::Ok);
}
