#include "overlays/sc-overlay-kit.h"

#include "platform/x11-compositing.h"
#include "widgets/toolbar-surface.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QStyle>

namespace SCOverlayKit {

namespace {

constexpr int kFrameGap = 6; // between a title bar's painted body and the frame
const QString kImages = QStringLiteral(":/res/forms/images/");
const QString kScheduleTimeFormat = QStringLiteral("M/d/yyyy HH:mm:ss");

}

QPushButton* makeToolButton(QWidget* parent, const char* objectName, const char* iconFile, int iconSize)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setFixedSize(32, 32);
    button->setIcon(QIcon(kImages + QLatin1String(iconFile)));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFocusPolicy(Qt::NoFocus);
    ToolbarSurface::setHoverCursor(button, Qt::PointingHandCursor);
    return button;
}

QPushButton* makeTextButton(QWidget* parent, const char* objectName, const char* iconFile)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(QIcon(kImages + QLatin1String(iconFile)));
    button->setIconSize(QSize(16, 16));
    button->setFixedHeight(32);
    button->setFocusPolicy(Qt::NoFocus);
    ToolbarSurface::setHoverCursor(button, Qt::PointingHandCursor);
    return button;
}

void fitTextButton(QPushButton* button)
{
    button->ensurePolished();
    button->setFixedWidth(button->iconSize().width() + button->fontMetrics().horizontalAdvance(button->text()) + 34);
}

void showRecordingState(QLabel* statusDot, QPushButton* pauseButton, bool recording, bool paused)
{
    const bool showPaused = recording && paused;
    pauseButton->setIcon(QIcon(kImages + (showPaused ? QStringLiteral("toolbar-resume.svg") : QStringLiteral("toolbar-pause.svg"))));
    pauseButton->setToolTip(showPaused ? QCoreApplication::translate("SCOverlayKit", "Resume Recording")
                                       : QCoreApplication::translate("SCOverlayKit", "Pause Recording"));
    pauseButton->setAccessibleName(pauseButton->toolTip());
    statusDot->setProperty("state", !recording ? "ready" : showPaused ? "paused" : "recording");
    statusDot->style()->unpolish(statusDot);
    statusDot->style()->polish(statusDot);
}

QString readStyleSheets(const QStringList& resourcePaths)
{
    QString sheet;
    for (const QString& path : resourcePaths) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            sheet += QString::fromUtf8(file.readAll());
    }
    return sheet;
}

QString compactTime(const QString& text)
{
    if (text.size() == 8 && text.startsWith(QStringLiteral("00:")))
        return text.mid(3);
    return text;
}

QPoint titleBarPosition(const QRect& frame, int capturedTop, const QSize& barSize, int shadowBottom)
{
    int x = frame.center().x() - barSize.width() / 2;
    // The shadow below the body is part of the window: it must end above the captured rows, where a
    // display without a compositing manager would show it as a dark strip.
    int y = qMin(frame.top() - (barSize.height() - shadowBottom) - kFrameGap, capturedTop - barSize.height());
    if (const QScreen* screen = QGuiApplication::screenAt(frame.center())) {
        const QRect available = screen->availableGeometry();
        if (y < available.top())
            y = frame.top() + kFrameGap;
        x = qBound(available.left(), x, qMax(available.left(), available.right() - barSize.width() + 1));
    }
    return { x, y };
}

QString scheduleTooltip(std::pair<int, int> range)
{
    const auto local = [](int seconds) {
        return QDateTime::fromSecsSinceEpoch(seconds).toString(kScheduleTimeFormat);
    };
    return QCoreApplication::translate("SCOverlayKit", "Start on: %1").arg(local(range.first)) + u'\n'
        + QCoreApplication::translate("SCOverlayKit", "Stop on: %1").arg(local(range.second));
}

bool applyDrawingAvailability(QAbstractButton* drawToggle, QAbstractButton* clearButton)
{
    const bool available = X11Compositing::isActive();
    if (!available && drawToggle->isChecked())
        drawToggle->setChecked(false);
    drawToggle->setEnabled(available);
    clearButton->setEnabled(available);
    if (!available) {
        const QString why = QCoreApplication::translate("SCOverlayKit",
            "Drawing needs a compositing manager, and none is running on this desktop");
        for (QAbstractButton* button : { drawToggle, clearButton }) {
            button->setToolTip(why);
            button->setAccessibleName(why);
        }
    }
    return available;
}

}
