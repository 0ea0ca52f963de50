// Recording control: the webcam window of the camera switch, and where it goes while recording.

#include "mainwindow/sc-main-window.h"

#include "foundation/sc-logger.h"
#include "overlays/sc-camera-window.h"
#include "widgets/sc-message-window.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int kCameraWidth = 320;
constexpr int kCameraHeight = 240;
constexpr int kCameraMargin = 20;

}

SCCameraWindow* SCMainWindow::webcamWindow() const
{
    return qobject_cast<SCCameraWindow*>(cameraWindow);
}

void SCMainWindow::initCamera()
{
    QPointer<SCMainWindow> window(this);
    // The pool task only posts the creation back: windows are made on the GUI thread.
    (void)QtConcurrent::run([window] {
        QMetaObject::invokeMethod(qApp, [window] {
            if (!window || window->quitting)
                return;
            SCLogger::instance()->info(QStringLiteral("Creating new camera window"));
            auto* camera = new SCCameraWindow();
            window->cameraWindow = camera;
            SCMainWindow* self = window.data();
            connect(camera, &SCCameraWindow::windowGeometryChanged, self, [self](QPoint topLeft, QPoint bottomRight) {
                self->cameraWindowGeometry = QRect(topLeft, bottomRight);
            });
            connect(camera, &SCCameraWindow::cameraStarted, self, [self] { self->cameraEnabled = true; });
            // A webcam file that does not start is reported; the recording runs on without it.
            connect(camera, &SCCameraWindow::error, self, [self](const QString& message) {
                SCMessageWindow::notify(SCMessageWindow::Warning, self, tr("Webcam"), message);
            });
            if (self->cameraWindowGeometry.width() < 0) {
                const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
                self->cameraWindowGeometry = QRect(available.right() - kCameraWidth - kCameraMargin,
                    available.bottom() - kCameraHeight - kCameraMargin, kCameraWidth, kCameraHeight);
            }
            camera->setGeometry(self->cameraWindowGeometry);
            camera->show();
            camera->raise();
            camera->activateWindow();
        }, Qt::QueuedConnection);
    });
}

void SCMainWindow::showCamera()
{
    SCCameraWindow* camera = webcamWindow();
    if (!camera || camera->isVisible())
        return;
    // A hidden webcam window is replaced, not kept beside the new one.
    cameraWindow = nullptr;
    camera->deleteLater();
    initCamera();
}

void SCMainWindow::hideCamera()
{
    SCCameraWindow* camera = webcamWindow();
    if (!camera || !camera->isVisible())
        return;
    cameraEnabled = false;
    camera->stopRecording();
    SCLogger::instance()->info(QStringLiteral("Hiding camera window"));
    camera->hide();
    delete camera;
    cameraWindow = nullptr;
}
