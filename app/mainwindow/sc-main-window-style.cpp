// The window's style sheets and the sharp rendering of its vector icons at the screen's pixel ratio.

#include "mainwindow/sc-main-window.h"

#include "engine/sc-obs-wrapper.h"
#include "ui_sc-main-window.h"

#include <QDebug>
#include <QFile>
#include <QHideEvent>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

namespace {

const QString kStyleFolder = QStringLiteral(":/res/style/");
const QString kImageFolder = QStringLiteral(":/res/forms/images/");

QString readResource(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

}

void SCMainWindow::loadStyleSheet()
{
    const QString path = kStyleFolder + QStringLiteral("main-window-macos.qss");
    QString error;
    const QString sheet = readResource(path, &error);
    if (sheet.isEmpty() && !error.isEmpty()) {
        qWarning() << "Failed to load stylesheet from:" << path;
        qWarning() << "Error:" << error;
        return;
    }
    setStyleSheet(sheet);
    qDebug() << "Loaded stylesheet from:" << path;
}

QString SCMainWindow::loadMessageBoxStyle() const
{
    return readResource(kStyleFolder + QStringLiteral("message-box.qss"), nullptr);
}

QString SCMainWindow::menuStyleSheet() const
{
    static const QString kTemplate = QStringLiteral(
        "QMenu { background-color: #24252B; border: 1px solid #34363E; padding: 6px; %1 }"
        "QMenu::item { color: #D9DBE2; padding: 7px 26px 7px 14px; border-radius: 5px; }"
        "QMenu::item:selected { background-color: #303139; color: #FFFFFF; }"
        "QMenu::item:disabled { color: #6E737E; }"
        "QMenu::separator { height: 1px; background-color: #34363E; margin: 5px 8px; }"
        "QMenu::indicator { width: 12px; height: 12px; left: 8px; }"
        "QMenu::indicator:non-exclusive:checked { image: url(:/res/forms/images/check.svg); }"
        "QMenu::right-arrow { image: url(:/res/forms/images/right-arrow.svg); width: 16px; height: 16px;"
        " margin-right: 8px; }");
    return kTemplate.arg(QStringLiteral("font-size: 11px;"));
}

void SCMainWindow::refreshVectorIcons()
{
    const bool recordingGlyph = isRecording && !isPhoneCaptureEnabled();
    const QList<std::pair<const char*, QString>> icons = {
        { "logoLabel", QStringLiteral("logo.svg") },
        { "screenPreviewIcon", QStringLiteral("screen-preview.svg") },
        { "phoneDeviceIcon", phoneKind == 1 ? QStringLiteral("android-phone.svg") : QStringLiteral("iphone-airplay.svg") },
        { "fullScreenIcon", QStringLiteral("full-screen.svg") },
        { "selectRegionIcon", QStringLiteral("select-region.svg") },
        { "selectWindowIcon", QStringLiteral("lock-window.svg") },
        { "fullScreenShotIcon", QStringLiteral("screenshot-full-screen.svg") },
        { "selectRegionShotIcon", QStringLiteral("screenshot-select-region.svg") },
        { "selectWindowShotIcon", QStringLiteral("screenshot-window.svg") },
        { "recordingIcon", recordingGlyph ? QStringLiteral("toolbar-stop.svg") : QStringLiteral("record-action.svg") },
    };
    const qreal ratio = devicePixelRatioF();
    for (const auto& [name, file] : icons) {
        auto* label = findChild<QLabel*>(QString::fromLatin1(name));
        if (!label || label->size().isEmpty())
            continue;
        label->setScaledContents(false);
        label->setPixmap(QIcon(kImageFolder + file).pixmap(label->size(), ratio));
    }
}

bool SCMainWindow::event(QEvent* event)
{
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::ScreenChangeInternal) {
        watchWindowScreen();
        scheduleIconRefresh();
    }
    return result;
}

void SCMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (obsWrapper)
        obsWrapper->setLevelsShown(true);
    updateOutputSummary();
    refreshVectorIcons();
    watchWindowScreen();
    if (!startupNoticesShown) {
        startupNoticesShown = true;
        // After the window is on screen, so each notice has a window to sit on.
        QTimer::singleShot(0, this, [this] { showStartupNotices(); });
    }
}

void SCMainWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    if (obsWrapper)
        obsWrapper->setLevelsShown(false);
}

void SCMainWindow::watchWindowScreen()
{
    QWindow* window = windowHandle();
    QScreen* screen = window ? window->screen() : nullptr;
    if (screen == watchedScreen)
        return;
    if (watchedScreen)
        disconnect(watchedScreen, nullptr, this, nullptr);
    watchedScreen = screen;
    if (screen)
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { scheduleIconRefresh(); });
}

void SCMainWindow::scheduleIconRefresh()
{
    // Never inside the event that announced the change: the window's ratio is settled one turn later.
    QTimer::singleShot(0, this, [this] { refreshVectorIcons(); });
}
