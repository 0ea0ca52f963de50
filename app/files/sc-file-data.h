#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>

// One produced file of the file list: its path as the recorder gave it, and its properties "type"
// ("video", "audio" or "screenshot") and "dateAdded" (local time, yyyy-MM-ddTHH:mm:ss). Keys read
// from the list file are kept as they are, unknown ones too.
struct FileData {
    FileData(const QString& filepath, const QMap<QString, QVariant>& properties);

    // {"filepath": filepath, "properties": properties}
    QJsonObject toJson() const;

    QString filepath;
    QMap<QString, QVariant> properties;
};
