#include "foundation/sc-settings-format.h"

#include "foundation/sc-logger.h"
#include "foundation/sc-startup-notices.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

#include <unistd.h>

namespace SCSettingsFormat {

namespace {

// Values that JSON holds natively are written as themselves; anything else (points, sizes, byte
// arrays, ...) as {"@type": name, "@data": base64 of the variant's data stream}.
QJsonValue toJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType: return QJsonValue(QJsonValue::Null);
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong: return value.toLongLong();
    case QMetaType::Double: return value.toDouble();
    case QMetaType::QString: return value.toString();
    case QMetaType::QStringList: return QJsonArray::fromStringList(value.toStringList());
    default: break;
    }
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_0);
    stream << value;
    return QJsonObject { { QStringLiteral("@type"), QString::fromLatin1(value.typeName()) },
        { QStringLiteral("@data"), QString::fromLatin1(data.toBase64()) } };
}

QVariant fromJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return value.toBool();
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::trunc(number) == number && std::abs(number) <= std::numeric_limits<int>::max())
            return static_cast<int>(number);
        if (std::trunc(number) == number && std::abs(number) < 9.0e15)
            return static_cast<qlonglong>(number);
        return number;
    }
    case QJsonValue::Array: {
        QStringList list;
        for (const QJsonValue& item : value.toArray())
            list << item.toString();
        return list;
    }
    case QJsonValue::Object: {
        QByteArray data = QByteArray::fromBase64(value.toObject().value(QStringLiteral("@data")).toString().toLatin1());
        QDataStream stream(&data, QIODevice::ReadOnly);
        stream.setVersion(QDataStream::Qt_6_0);
        QVariant decoded;
        stream >> decoded;
        return stream.status() == QDataStream::Ok ? decoded : QVariant();
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return {};
}

// False when the bytes are neither empty nor a JSON object.
bool parseStore(const QByteArray& bytes, QSettings::SettingsMap* map)
{
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    if (map) {
        const QJsonObject object = document.object();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            map->insert(it.key(), fromJson(it.value()));
    }
    return true;
}

bool readStore(QIODevice& device, QSettings::SettingsMap& map)
{
    return parseStore(device.readAll(), &map);
}

bool writeStore(QIODevice& device, const QSettings::SettingsMap& map)
{
    QJsonObject object;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        object.insert(it.key(), toJson(it.value()));
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return device.write(bytes) == bytes.size();
}

}

QSettings::Format format()
{
    static const QSettings::Format registered = QSettings::registerFormat(QStringLiteral("json"), readStore, writeStore);
    return registered;
}

void install()
{
    QSettings::setDefaultFormat(format());
}

QString keepUnreadableStoreAside()
{
    const QString path = QSettings().fileName();
    QFile store(path);
    if (!store.open(QIODevice::ReadOnly) || parseStore(store.readAll(), nullptr))
        return {};
    store.close();

    const QString stamped = path + QStringLiteral(".broken-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept = stamped;
    for (int n = 1; QFile::exists(kept); ++n)
        kept = stamped + QStringLiteral("-%1").arg(n);
    if (!store.rename(kept)) {
        SCLogger::instance()->error(
            QStringLiteral("[settings] %1 could not be read and could not be kept aside: %2").arg(path, store.errorString()));
        return {};
    }
    SCLogger::instance()->warning(
        QStringLiteral("[settings] %1 could not be read; kept it as %2 and started from defaults").arg(path, kept));
    SCStartupNotices::add(QCoreApplication::translate("SCSettingsFormat", "Settings could not be read"),
        QCoreApplication::translate("SCSettingsFormat",
            "Your settings could not be read, so Zentravo started with default settings. The file was kept as %1.")
            .arg(kept));
    return kept;
}

bool checkStoreWritable(QSettings& settings)
{
    settings.sync();
    const QFileInfo store(settings.fileName());
    QDir().mkpath(store.path());
    const auto writable = [](const QString& path) { return ::access(QFile::encodeName(path).constData(), W_OK) == 0; };
    if (settings.status() != QSettings::AccessError && writable(store.path()) && (!store.exists() || writable(store.filePath())))
        return true;
    SCLogger::instance()->error(QStringLiteral("[settings] %1 cannot be written; changes are kept only until the program quits")
                                    .arg(store.filePath()));
    SCStartupNotices::add(QCoreApplication::translate("SCSettingsFormat", "Settings cannot be saved"),
        QCoreApplication::translate("SCSettingsFormat",
            "Zentravo cannot save its settings to %1. Changes you make now are lost when Zentravo quits.")
            .arg(store.filePath()));
    return false;
}

}
