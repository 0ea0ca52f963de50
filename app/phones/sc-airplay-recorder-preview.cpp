// SCAirPlayRecorder: the live preview, JPEG images the receiver's pipeline sends to a loopback listener.

#include "phones/sc-airplay-recorder.h"

#include "foundation/sc-logger.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpSocket>

namespace {

constexpr qint64 kPreviewReadBufferBytes = 4 * 1024 * 1024;

// Used when the receiver brings no "plugins" folder of its own: the system's GStreamer plug-ins.
const QString kSystemPluginsDir = QStringLiteral(ZENTRAVO_GSTREAMER_PLUGIN_DIR);

const QString kPreviewPipeline = QStringLiteral(
    "queue leaky=downstream max-size-buffers=2 max-size-bytes=0 max-size-time=0 ! videorate drop-only=true ! "
    "video/x-raw,framerate=10/1 ! videoscale ! video/x-raw,width=[1,%1],height=[1,%1],pixel-aspect-ratio=1/1 ! "
    "jpegenc quality=75 ! tcpclientsink host=127.0.0.1 port=%2");

const QString kNoPreviewSink = QStringLiteral("fakesink");

}

QString SCAirPlayRecorder::preparePreview(const QString& pluginsDir)
{
    closePreview();
    const QDir plugins(QFileInfo(pluginsDir).isDir() ? pluginsDir : kSystemPluginsDir);
    for (const char* name : { "tcp", "jpeg" }) {
        if (!QFileInfo::exists(plugins.filePath(QStringLiteral("libgst%1.so").arg(QLatin1String(name))))) {
            SCLogger::instance()->warning(QStringLiteral("[airplay] Preview plugins missing; recording without preview"));
            return kNoPreviewSink;
        }
    }
    if (!previewServer.listen(QHostAddress::LocalHost, 0)) {
        SCLogger::instance()->warning(
            QStringLiteral("[airplay] Preview listener unavailable; recording without preview"));
        return kNoPreviewSink;
    }
    previewAvailable = true;
    return kPreviewPipeline.arg(SCAirPlayJpegCutter::kMaxSide).arg(previewServer.serverPort());
}

void SCAirPlayRecorder::closePreview()
{
    previewAvailable = false;
    previewServer.close();
    if (previewSocket) {
        previewSocket->disconnect(this);
        previewSocket->abort();
        previewSocket->deleteLater();
        previewSocket.clear();
    }
    previewBuffer.clear();
}

void SCAirPlayRecorder::acceptPreviewConnections()
{
    while (QTcpSocket* socket = previewServer.nextPendingConnection()) {
        if (previewSocket) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        previewSocket = socket;
        previewAvailable = true;
        previewBuffer.clear();
        socket->setReadBufferSize(kPreviewReadBufferBytes);
        connect(socket, &QTcpSocket::readyRead, this, &SCAirPlayRecorder::readPreview);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { handlePreviewDisconnected(socket); });
        readPreview();
    }
}

void SCAirPlayRecorder::handlePreviewDisconnected(QTcpSocket* socket)
{
    if (socket == previewSocket) {
        previewSocket.clear();
        previewAvailable = false;
        previewBuffer.clear();
        if (active && !stopping && previewEnabled)
            emit previewUnavailable();
    }
    socket->deleteLater();
}

void SCAirPlayRecorder::readPreview()
{
    if (!previewSocket)
        return;
    const QByteArray bytes = previewSocket->readAll();
    if (!previewEnabled || stopping) {
        previewBuffer.clear();
        return;
    }
    const QByteArray latest = previewBuffer.append(bytes);
    if (latest.isEmpty())
        return;
    const QImage frame = SCAirPlayJpegCutter::decode(latest);
    if (!frame.isNull())
        emit previewFrameReady(frame);
}

void SCAirPlayRecorder::setPreviewEnabled(bool enabled)
{
    previewEnabled = enabled;
    previewBuffer.clear();
    if (enabled && active && !stopping && !previewAvailable)
        emit previewUnavailable();
}
