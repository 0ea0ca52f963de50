#include "platform/macos-helpers-multi-output.h"

#include "platform/pulse-sink-table.h"

#include <QDebug>

#include <optional>

namespace {

const char* const kMultiOutputDeviceUID = "ZentravoMultiOutputDevice";
const char* const kMultiOutputDeviceName = "Zentravo Multi-Output";
const QString kLoopbackDeviceText = QStringLiteral("Zentravo Speaker");

std::optional<PulseSink> findAggregateDeviceByUID(PulseSinkTable& table, const char* uid)
{
    const QString wanted = QString::fromUtf8(uid);
    for (const PulseSink& sink : table.sinks()) {
        if (sink.name == wanted)
            return sink;
    }
    return std::nullopt;
}

QString getDefaultOutputDevice(PulseSinkTable& table)
{
    return table.defaultSink();
}

// The loopback device: the first sink whose shown name holds "Zentravo Speaker", in any letter case.
QString findUmbravoidDevice(PulseSinkTable& table)
{
    for (const PulseSink& sink : table.sinks()) {
        if (sink.description.contains(kLoopbackDeviceText, Qt::CaseInsensitive))
            return sink.name;
    }
    return {};
}

}

bool multiOutputDeviceExists()
{
    const auto device = findAggregateDeviceByUID(*pulseSinkTable(), kMultiOutputDeviceUID);
    qDebug() << "multiOutputDeviceExists: looking for UID" << kMultiOutputDeviceUID << "found device:"
             << (device ? device->name : QString());
    return device.has_value();
}

QString createMultiOutputDevice()
{
    if (multiOutputDeviceExists())
        return QString::fromUtf8(kMultiOutputDeviceUID);

    const std::shared_ptr<PulseSinkTable> table = pulseSinkTable();
    const QString out = getDefaultOutputDevice(*table);
    if (out.isEmpty()) {
        qWarning() << "Failed to get default output device";
        return {};
    }
    const QString loop = findUmbravoidDevice(*table);
    if (loop.isEmpty()) {
        qWarning() << "Failed to find Umbravoid device";
        return {};
    }
    // The default output comes first: it is the device the aggregate follows.
    const int status = table->createCombineSink(QString::fromUtf8(kMultiOutputDeviceUID),
        QString::fromUtf8(kMultiOutputDeviceName), {out, loop});
    if (status != 0) {
        qWarning() << "Failed to create aggregate device, error:" << status;
        return {};
    }
    qDebug() << "Created multi-output device:" << kMultiOutputDeviceUID;
    return QString::fromUtf8(kMultiOutputDeviceUID);
}

bool removeMultiOutputDevice()
{
    const std::shared_ptr<PulseSinkTable> table = pulseSinkTable();
    const auto device = findAggregateDeviceByUID(*table, kMultiOutputDeviceUID);
    if (!device)
        return true;

    // The server would hand the default to any sink, maybe the silent loopback; give it back to the
    // output the device was built over so the user keeps hearing sound.
    if (table->defaultSink() == device->name && !device->members.isEmpty()) {
        const QString master = device->members.first();
        if (table->setDefaultSink(master) != 0)
            qWarning() << "Failed to restore default output device" << master;
    }

    const int status = table->removeSink(device->name);
    if (status != 0) {
        qWarning() << "Failed to destroy aggregate device, error:" << status;
        return false;
    }
    qDebug() << "Removed multi-output device";
    return true;
}

bool setMultiOutputDeviceAsDefault()
{
    const std::shared_ptr<PulseSinkTable> table = pulseSinkTable();
    const auto device = findAggregateDeviceByUID(*table, kMultiOutputDeviceUID);
    if (!device) {
        qWarning() << "Multi-output device not found";
        return false;
    }
    const int status = table->setDefaultSink(device->name);
    if (status != 0) {
        qWarning() << "Failed to set default output device, error:" << status;
        return false;
    }
    qDebug() << "Set multi-output device as default output";
    return true;
}
