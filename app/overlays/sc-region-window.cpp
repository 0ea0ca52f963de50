#include "overlays/sc-region-window.h"

#include "overlays/sc-draw-overlay.h"
#include "overlays/sc-overlay-kit.h"
#include "platform/sc-window-shape.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

namespace {

constexpr int kLineThickness = 10;
constexpr int kHalfThickness = kLineThickness / 2;
constexpr int kMinimumSize = 50;
constexpr QSize kInitialSize(400, 300);
constexpr int kBadgeHideMs = 900; // after the last resize step
constexpr int kBadgeHeight = 24;
constexpr int kBadgeGapBelow = 16;
constexpr int kBadgeGapInside = 12;
constexpr double kBracketLength = 18.0;

const QColor kOutlineColor(0, 0, 0, 90);
const QColor kRecordingColor(226, 76, 68);
const QColor kReadyColor(Qt::white);

constexpr Qt::WindowFlags kPassiveWindowFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
    | Qt::NoDropShadowWindowHint | Qt::WindowTransparentForInput | SCOverlayKit::kOverlayStacking;

void setUpPassiveWindow(QWidget* window)
{
    window->setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QPainterPath ring(const QRect& outer, const QRect& inner)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(outer);
    path.addRect(inner);
    return path;
}

// The screen under the point, else the primary screen (null without screens).
QScreen* screenOrPrimary(const QPoint& point)
{
    if (QScreen* screen = QGuiApplication::screenAt(point))
        return screen;
    return QGuiApplication::primaryScreen();
}

int roundAway(double value)
{
    return static_cast<int>(std::round(value));
}

// The corner brackets of a resizable frame around the content rectangle `c`.
QPainterPath brackets(const QRect& c)
{
    const QRectF b = QRectF(c).adjusted(-7.5, -7.5, 7.5, 7.5);
    QPainterPath path;
    const struct {
        QPointF corner;
        double dx;
        double dy;
    } corners[] = { { b.topLeft(), 1, 1 }, { b.topRight(), -1, 1 }, { b.bottomLeft(), 1, -1 },
        { b.bottomRight(), -1, -1 } };
    for (const auto& corner : corners) {
        path.moveTo(corner.corner + QPointF(kBracketLength * corner.dx, 0));
        path.lineTo(corner.corner);
        path.lineTo(corner.corner + QPointF(0, kBracketLength * corner.dy));
    }
    return path;
}

}

namespace SCRegionWindowInternal {

// Darkens one screen around the capture area. The hole is cut out of the window itself (a window
// mask), so the area stays clear also where translucent windows are drawn opaque.
class RegionDim : public QWidget {
public:
    RegionDim()
        : QWidget(nullptr, kPassiveWindowFlags)
    {
        setObjectName(QStringLiteral("regionDim"));
        setUpPassiveWindow(this);
    }

    // Global coordinates. Returns false when nothing of the window is left around the hole.
    bool setHole(const QRect& globalHole)
    {
        hole = globalHole;
        const QRegion visible = QRegion(rect()) - QRegion(localHole());
        if (visible.isEmpty())
            return false;
        setMask(visible);
        update();
        return true;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillPath(ring(rect(), localHole()), QColor(10, 12, 18, 96));
    }

private:
    QRect localHole() const { return hole.translated(-geometry().topLeft()); }

    QRect hole;
};

// The capture area's size in physical pixels, shown while the user resizes.
class RegionSizeBadge : public QWidget {
public:
    RegionSizeBadge()
        : QWidget(nullptr, kPassiveWindowFlags)
    {
        setObjectName(QStringLiteral("regionSizeBadge"));
        setUpPassiveWindow(this);
        QFont badgeFont = font();
        badgeFont.setPixelSize(12);
        badgeFont.setWeight(QFont::DemiBold);
        setFont(badgeFont);
    }

    void setText(const QString& newText)
    {
        text = newText;
        setAccessibleName(text);
        setFixedSize(fontMetrics().horizontalAdvance(text) + 20, kBadgeHeight);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(28, 31, 39, 245));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        painter.setPen(QColor(240, 242, 246));
        painter.drawText(rect(), Qt::AlignCenter, text);
    }

private:
    QString text;
};

}

using SCRegionWindowInternal::RegionDim;
using SCRegionWindowInternal::RegionSizeBadge;

SCRegionWindow::SCRegionWindow(QWidget* parent)
    : QObject(parent)
{
    for (auto edge : { SCRegionLine::Top, SCRegionLine::Bottom, SCRegionLine::Left, SCRegionLine::Right }) {
        lines[edge] = new SCRegionLine(edge, nullptr);
        connect(lines[edge], &SCRegionLine::edgeMoved, this, &SCRegionWindow::onEdgeMoved);
    }
    for (auto corner : { SCRegionCorner::TopLeft, SCRegionCorner::TopRight, SCRegionCorner::BottomLeft,
             SCRegionCorner::BottomRight }) {
        corners[corner] = new SCRegionCorner(corner, nullptr);
        connect(corners[corner], &SCRegionCorner::cornerMoved, this, &SCRegionWindow::onCornerMoved);
    }
    for (SCRegionPiece* piece : pieces()) {
        piece->setFramePainter([this](QPainter& painter) { paintFrame(painter); });
        SCWindowShape::shapeWithoutCompositor(piece, [this, piece](const QSize& size) {
            return frameShape().translated(-piece->pos()) & QRegion(QRect(QPoint(0, 0), size));
        });
    }

    dim = new RegionDim;
    sizeBadge = new RegionSizeBadge;
    badgeTimer.setSingleShot(true);
    badgeTimer.setInterval(kBadgeHideMs);
    connect(&badgeTimer, &QTimer::timeout, sizeBadge, &QWidget::hide);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        frameRect = QRect(g.x() + (g.width() - kInitialSize.width()) / 2,
            g.y() + (g.height() - kInitialSize.height()) / 2, kInitialSize.width(), kInitialSize.height());
    } else {
        frameRect = QRect(QPoint(100, 100), kInitialSize);
    }
    updateLines();
    show();
}

SCRegionWindow::~SCRegionWindow()
{
    for (SCRegionPiece* piece : pieces())
        delete piece;
    delete overlay;
    delete dim;
    delete sizeBadge;
}

std::array<SCRegionPiece*, 8> SCRegionWindow::pieces() const
{
    return { lines[0], lines[1], lines[2], lines[3], corners[0], corners[1], corners[2], corners[3] };
}

void SCRegionWindow::setRegion(const QRect& rect)
{
    frameRect = rect;
    updateLines();
    emit regionChanged(frameRect);
}

QRect SCRegionWindow::region() const
{
    return frameRect;
}

QRect SCRegionWindow::contentRect() const
{
    return frameRect.adjusted(kHalfThickness, kHalfThickness, -kHalfThickness, -kHalfThickness);
}

int SCRegionWindow::lineThickness() const
{
    return kLineThickness;
}

void SCRegionWindow::moveRegion(const QPoint& delta)
{
    frameRect.translate(delta);
    for (SCRegionPiece* piece : pieces())
        piece->move(piece->pos() + delta);
    if (overlay)
        overlay->move(overlay->pos() + delta);
    updateDimming();
    emit regionChanged(frameRect);
}

void SCRegionWindow::show()
{
    shown = true;
    updateDimming();
    for (SCRegionPiece* piece : pieces())
        piece->show();
    raise();
}

void SCRegionWindow::hide()
{
    shown = false;
    dim->hide();
    badgeTimer.stop();
    sizeBadge->hide();
    for (SCRegionPiece* piece : pieces())
        piece->hide();
    if (overlay)
        overlay->hide();
}

void SCRegionWindow::raise()
{
    for (SCRegionPiece* piece : pieces())
        piece->raise();
}

void SCRegionWindow::setRecordingLook(bool on)
{
    recordingLook = on;
    if (on) {
        badgeTimer.stop();
        sizeBadge->hide();
    }
    updateDimming();
    repaintFrame();
}

void SCRegionWindow::setResizeEnabled(bool enabled)
{
    resizeEnabled = enabled;
    repaintFrame();
    for (SCRegionPiece* piece : pieces())
        piece->setResizeEnabled(enabled);
}

void SCRegionWindow::setLockRatio(bool on)
{
    lockRatio = on;
    if (on && frameRect.height() > kLineThickness)
        aspectRatio = double(frameRect.width() - kLineThickness) / double(frameRect.height() - kLineThickness);
}

void SCRegionWindow::setDrawingEnabled(bool enabled)
{
    if (!enabled) {
        if (overlay)
            overlay->hide();
        return;
    }
    if (!overlay)
        overlay = new SCDrawOverlay(nullptr);
    overlay->setGeometry(frameRect);
    overlay->show();
    overlay->raise();
}

void SCRegionWindow::clearDrawing()
{
    if (!overlay)
        return;
    const bool wasVisible = overlay->isVisible();
    overlay->clearDrawing();
    overlay->hide();
    if (wasVisible) {
        overlay->show();
        overlay->raise();
    }
}

SCDrawOverlay* SCRegionWindow::drawOverlay() const
{
    return overlay;
}

void SCRegionWindow::onEdgeMoved(SCRegionLine::Edge edge, int position)
{
    QRect r = frameRect;
    const bool locked = lockRatio && aspectRatio > 0;
    const auto widthForHeight = [this](int height) { return roundAway((height - kLineThickness) * aspectRatio) + kLineThickness; };
    const auto heightForWidth = [this](int width) { return roundAway((width - kLineThickness) / aspectRatio) + kLineThickness; };

    switch (edge) {
    case SCRegionLine::Top:
    case SCRegionLine::Bottom: {
        const int height = edge == SCRegionLine::Top ? r.y() + r.height() - position : position - r.y();
        if (height < kMinimumSize)
            break;
        if (edge == SCRegionLine::Top)
            r.moveTop(position);
        r.setHeight(height);
        if (locked)
            r.setWidth(widthForHeight(height));
        break;
    }
    case SCRegionLine::Left:
    case SCRegionLine::Right: {
        const int width = edge == SCRegionLine::Left ? r.x() + r.width() - position : position - r.x();
        if (width < kMinimumSize)
            break;
        if (edge == SCRegionLine::Left)
            r.moveLeft(position);
        r.setWidth(width);
        if (locked)
            r.setHeight(heightForWidth(width));
        break;
    }
    }
    finishResizeStep(r);
}

void SCRegionWindow::onCornerMoved(SCRegionCorner::Corner corner, const QPoint& p)
{
    QRect r = frameRect;
    const int right = r.x() + r.width();
    const int bottom = r.y() + r.height();
    const bool leftSide = corner == SCRegionCorner::TopLeft || corner == SCRegionCorner::BottomLeft;
    const bool topSide = corner == SCRegionCorner::TopLeft || corner == SCRegionCorner::TopRight;
    const int width = leftSide ? right - p.x() : p.x() - r.x();
    const int height = topSide ? bottom - p.y() : p.y() - r.y();

    if (width >= kMinimumSize && height >= kMinimumSize) {
        const int x = leftSide ? p.x() : r.x();
        const int newHeight = lockRatio && aspectRatio > 0
            ? roundAway((width - kLineThickness) / aspectRatio) + kLineThickness
            : height;
        // The corner opposite the dragged one stays where it is.
        const int y = topSide ? bottom - newHeight : r.y();
        r = QRect(x, y, width, newHeight);
    }
    finishResizeStep(r);
}

void SCRegionWindow::finishResizeStep(const QRect& rect)
{
    frameRect = rect;
    updateLines();
    showSizeBadge();
    emit regionChanged(frameRect);
}

void SCRegionWindow::updateLines()
{
    const int x = frameRect.x();
    const int y = frameRect.y();
    const int w = frameRect.width();
    const int h = frameRect.height();
    // A frame under 10 px leaves its edges empty rather than negative.
    const auto place = [](QWidget* piece, int left, int top, int width, int height) {
        piece->move(left, top);
        piece->setFixedSize(qMax(0, width), qMax(0, height));
    };
    place(lines[SCRegionLine::Top], x + 2, y - kHalfThickness, w - 4, kLineThickness);
    place(lines[SCRegionLine::Bottom], x + 2, y + h - kHalfThickness, w - 4, kLineThickness);
    place(lines[SCRegionLine::Left], x - kHalfThickness, y + kHalfThickness, kLineThickness, h - kLineThickness);
    place(lines[SCRegionLine::Right], x + w - kHalfThickness, y + kHalfThickness, kLineThickness, h - kLineThickness);
    place(corners[SCRegionCorner::TopLeft], x - kHalfThickness, y - kHalfThickness, kLineThickness, kLineThickness);
    place(corners[SCRegionCorner::TopRight], x + w - kHalfThickness, y - kHalfThickness, kLineThickness, kLineThickness);
    place(corners[SCRegionCorner::BottomLeft], x - kHalfThickness, y + h - kHalfThickness, kLineThickness, kLineThickness);
    place(corners[SCRegionCorner::BottomRight], x + w - kHalfThickness, y + h - kHalfThickness, kLineThickness,
        kLineThickness);
    for (SCRegionCorner* corner : corners)
        corner->raise();
    updateDrawOverlayGeometry();
    updateDimming();
}

void SCRegionWindow::updateDimming()
{
    if (!shown || recordingLook) {
        dim->hide();
        return;
    }
    const QRect content = contentRect();
    QScreen* screen = screenOrPrimary(content.center());
    if (!screen)
        return;
    if (dim->geometry() != screen->geometry())
        dim->setGeometry(screen->geometry());
    if (!dim->setHole(content)) {
        dim->hide();
        return;
    }
    if (!dim->isVisible()) {
        dim->show();
        raise();
    }
}

void SCRegionWindow::updateDrawOverlayGeometry()
{
    if (overlay)
        overlay->setGeometry(frameRect);
}

void SCRegionWindow::showSizeBadge()
{
    const QRect content = contentRect();
    QScreen* screen = QGuiApplication::screenAt(content.center());
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    sizeBadge->setText(QStringLiteral("%1 × %2")
                           .arg(roundAway(content.width() * ratio))
                           .arg(roundAway(content.height() * ratio)));

    const int x = content.right() - sizeBadge->width() + 1;
    int y = content.bottom() + kBadgeGapBelow;
    if (screen && screen->geometry().bottom() < y + sizeBadge->height())
        y = content.bottom() - sizeBadge->height() - kBadgeGapInside;
    sizeBadge->move(x, y);
    if (sizeBadge->isHidden())
        sizeBadge->show();
    sizeBadge->raise();
    badgeTimer.start();
}

void SCRegionWindow::paintFrame(QPainter& painter) const
{
    const QRect c = contentRect();
    const QRect r1 = c.adjusted(-1, -1, 1, 1);
    const QRect r3 = c.adjusted(-3, -3, 3, 3);
    const QRect r4 = c.adjusted(-4, -4, 4, 4);

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(ring(r4, r3), kOutlineColor);
    painter.fillPath(ring(r3, r1), recordingLook ? kRecordingColor : kReadyColor);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(ring(r1, c), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (recordingLook || !resizeEnabled)
        return;

    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath bracketPath = brackets(c);
    painter.setBrush(Qt::NoBrush);
    painter.strokePath(bracketPath, QPen(kOutlineColor, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(bracketPath, QPen(kReadyColor, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void SCRegionWindow::repaintFrame()
{
    for (SCRegionPiece* piece : pieces()) {
        SCWindowShape::reshape(piece);
        piece->update();
    }
}

QRegion SCRegionWindow::frameShape() const
{
    const QRect c = contentRect();
    QRegion shape = QRegion(c.adjusted(-4, -4, 4, 4)) - QRegion(c.adjusted(-1, -1, 1, 1));
    if (recordingLook || !resizeEnabled)
        return shape;
    QPainterPathStroker stroker;
    stroker.setWidth(6); // the brackets' outline pen, and half a pixel of its anti-aliasing
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return shape | QRegion(stroker.createStroke(brackets(c)).toFillPolygon().toPolygon(), Qt::WindingFill);
}
