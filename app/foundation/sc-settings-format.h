#pragma once

#include <QSettings>

// The program's settings store file format. Qt's INI writer cannot keep a group called "general"
// ("general/language" comes back as "General/language" after a restart), so the store is a JSON file
// of full keys instead, "<config>/Quilbern/Zentravo.json". Call install() before the first QSettings is
// made; afterwards a default-constructed QSettings reaches the store.
namespace SCSettingsFormat {

void install();
QSettings::Format format();

}
