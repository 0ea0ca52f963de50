#pragma once

#include <QSettings>

// The program's settings store file format. Qt's INI writer cannot keep a group called "general"
// ("general/language" comes back as "General/language" after a restart), so the store is a JSON file
// of full keys instead, "<config>/Quilbern/Zentravo.json". Call install() before the first QSettings is
// made; afterwards a default-constructed QSettings reaches the store.
namespace SCSettingsFormat {

void install();
QSettings::Format format();

// Keeps a store file that does not parse (truncated, garbage, not a JSON object) aside as
// "<file>.broken-<yyyyMMdd-HHmmss>", so the next write cannot replace it, logs it and adds a startup
// notice for the user. Returns the kept file's path; empty when the file is missing, empty or readable.
// Start-up, once the translator is installed and before any store object writes.
QString keepUnreadableStoreAside();

// Writes what `settings` holds unsaved and checks that the store can take later changes: its folder
// takes new files and the store file may be replaced. When not, logs it and adds a startup notice, since
// every change would otherwise be lost at quit without a word. False then. Start-up, once the
// translator is installed.
bool checkStoreWritable(QSettings& settings);

}
