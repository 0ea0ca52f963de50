#pragma once

#include "overlays/sc-region-piece.h"

// An edge of the region frame: a 10 px band centred on the frame rectangle's edge. Dragging it
// reports the cursor's y (top, bottom) or x (left, right) in global coordinates.
class SCRegionLine : public SCRegionPiece {
    Q_OBJECT

public:
    enum Edge { Top = 0, Bottom = 1, Left = 2, Right = 3 };

    SCRegionLine(Edge edge, QWidget* parent);

signals:
    void edgeMoved(SCRegionLine::Edge edge, int position);

protected:
    void positionDragged(const QPoint& globalPos) override;

private:
    Edge edge;
};
