#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

// The update document (`upgrade.json`) as the program reads it: where it lives, this build's member
// of it, and whether the version it offers is newer than the running one.
namespace SCUpdateDocument {

inline constexpr int kTransferTimeoutMs = 15000; // a host that sends nothing for this long has failed

// The document's address on `updateHost`; empty when no host is configured.
QUrl address(const QString& updateHost);

// Whether `document` has this build's member ("linux", an object with the fields "version", "size",
// "date", "url" and "change").
bool hasPlatformInfo(const QJsonObject& document);

// This build's member of the document; empty when it has none.
QJsonObject platformInfo(const QJsonObject& document);

// Whether `text` is a well-formed https address with a host: the only download page the program opens.
bool isSafeDownloadUrl(const QString& text);

// True when `version` is newer than the application's own version, by version-number rules.
bool isNewer(const QString& version);

}
