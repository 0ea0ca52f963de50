#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>

// Shared set-up of the file list tests: the application-data folder, produced files in the
// sandbox, fake programs, and the messages the file list shows to the user.
namespace FilesFixture {

// Application name and organisation (so the data folder is the program's), and the settings format.
void setUpApplication();

QString dataFolder();
QString listPath();
// Empties the application-data folder.
void resetDataFolder();
// The parsed list file; an empty array when it is missing or does not parse.
QJsonArray readList();
// The "filepath" members of the list file, in order.
QStringList listedPaths();

// Writes `bytes` to `path`, creating its folder.
void writeFile(const QString& path, const QByteArray& bytes);
// A produced file below the sandbox's "produced" folder; returns its absolute path.
QString makeFile(const QString& relativePath, const QByteArray& bytes = "produced");
// Writes an executable shell script.
void writeScript(const QString& path, const QByteArray& script);

// Answers every SCMessageWindow with OK and records its text.
void recordMessages();
QStringList& messages();

}
