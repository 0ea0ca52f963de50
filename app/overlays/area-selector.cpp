#include "overlays/area-selector.h"

#include "platform/x11-compositing.h"

#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

// The rectangle with both points inside it, whichever way the drag went.
QRect spanned(const QPoint& a, const QPoint& b)
{
    return QRect(QPoint(qMin(a.x(), b.x()), qMin(a.y(), b.y())), QPoint(qMax(a.x(), b.x()), qMax(a.y(), b.y())));
}

}

AreaSelector::AreaSelector(QWidget* parent, QScreen* screen)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , targetScreen(screen ? screen : QGuiApplication::primaryScreen())
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (targetScreen) {
        setGeometry(targetScreen->geometry());
        devicePixelRatio = targetScreen->devicePixelRatio();
    }
    setCursor(Qt::CrossCursor);
}

void AreaSelector::showEvent(QShowEvent* event)
{
    // Shown, but not yet on screen: the grab holds what lies beneath.
    backdrop = targetScreen && !X11Compositing::isActive() ? targetScreen->grabWindow(0) : QPixmap();
    QWidget::showEvent(event);
}

void AreaSelector::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    selecting = true;
    startPoint = endPoint = event->position().toPoint();
    setCursor(Qt::CrossCursor);
    update();
}

void AreaSelector::mouseMoveEvent(QMouseEvent* event)
{
    if (!selecting)
        return;
    endPoint = event->position().toPoint();
    update();
}

void AreaSelector::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !selecting)
        return;
    selecting = false;
    selectedArea = spanned(startPoint, endPoint);
    qDebug() << "Selected Area - X:" << selectedArea.x() << "Y:" << selectedArea.y() << "Width:"
             << selectedArea.width() << "Height:" << selectedArea.height();
    QGuiApplication::restoreOverrideCursor();
    emit areaSelected(selectedArea);
}

void AreaSelector::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        selecting = false;
        QGuiApplication::restoreOverrideCursor();
        hide();
    }
    QWidget::keyPressEvent(event);
}

void AreaSelector::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!backdrop.isNull())
        painter.drawPixmap(rect(), backdrop);
    painter.fillRect(rect(), QColor(0, 0, 0, 100));
    if (!selecting)
        return;

    const QRect r = spanned(startPoint, endPoint);
    painter.fillRect(r, QColor(255, 255, 255, 50));
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(r);
    painter.drawText(r.center(),
        QStringLiteral("%1 x %2")
            .arg(QString::number(r.width() * devicePixelRatio, 'g', 6), QString::number(r.height() * devicePixelRatio, 'g', 6)));
}
