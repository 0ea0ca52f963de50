#pragma once

#include "overlays/sc-region-corner.h"
#include "overlays/sc-region-line.h"

#include <QObject>
#include <QRect>
#include <QRegion>
#include <QTimer>

#include <array>

class SCDrawOverlay;
class QPainter;

namespace SCRegionWindowInternal {
class RegionDim;
class RegionSizeBadge;
}

// The resizable frame around a capture area: four edge windows, four corner handles, a dim around
// the area, a size badge and, on demand, the drawing overlay, kept in step. Its rectangle is the
// frame rectangle in global logical pixels; the capture area (content rectangle) is that rectangle
// inset by lineThickness() / 2. The frame never clamps itself to a screen. GUI thread only.
class SCRegionWindow : public QObject {
    Q_OBJECT

public:
    // Shows the frame at once: 400 x 300 centred on the primary screen.
    explicit SCRegionWindow(QWidget* parent);
    ~SCRegionWindow() override;

    void setRegion(const QRect& rect);
    QRect region() const;
    QRect contentRect() const;
    int lineThickness() const;
    void moveRegion(const QPoint& delta);

    void show();
    void hide();
    void raise();
    // Red band without dim, badge or corner brackets, for a running recording.
    void setRecordingLook(bool on);
    void setResizeEnabled(bool enabled);
    // On: keeps content width / content height as it is now while edges and corners are dragged.
    void setLockRatio(bool on);
    void setDrawingEnabled(bool enabled);
    void clearDrawing();
    // Null until drawing was first enabled.
    SCDrawOverlay* drawOverlay() const;

signals:
    // After every resize step (also a refused one), move and setRegion.
    void regionChanged(const QRect& rect);

private Q_SLOTS:
    void onEdgeMoved(SCRegionLine::Edge edge, int position);
    void onCornerMoved(SCRegionCorner::Corner corner, const QPoint& position);

private:
    void updateLines();
    void updateDimming();
    void updateDrawOverlayGeometry();
    void showSizeBadge();
    void paintFrame(QPainter& painter) const;
    void repaintFrame();
    // The pixels the frame paints, in global coordinates: the pieces are cut to them where no
    // compositing manager draws the rest of them transparent.
    QRegion frameShape() const;
    void finishResizeStep(const QRect& rect);
    // The eight pieces in their fixed order: top, bottom, left, right edge, then the corners.
    std::array<SCRegionPiece*, 8> pieces() const;

    std::array<SCRegionLine*, 4> lines {};
    std::array<SCRegionCorner*, 4> corners {};
    SCDrawOverlay* overlay = nullptr;
    SCRegionWindowInternal::RegionDim* dim = nullptr;
    SCRegionWindowInternal::RegionSizeBadge* sizeBadge = nullptr;
    QTimer badgeTimer;
    bool recordingLook = false;
    bool resizeEnabled = true;
    bool shown = false;
    QRect frameRect;
    double aspectRatio = 0.0;
    bool lockRatio = false;
};
