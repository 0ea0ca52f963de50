#include "files/sc-file-data.h"

FileData::FileData(const QString& filepath, const QMap<QString, QVariant>& properties)
    : filepath(filepath)
    , properties(properties)
{
}

QJsonObject FileData::toJson() const
{
    return QJsonObject {
        { QStringLiteral("filepath"), filepath },
        { QStringLiteral("properties"), QJsonObject::fromVariantMap(properties) },
    };
}
