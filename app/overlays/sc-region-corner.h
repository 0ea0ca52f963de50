#pragma once

#include "overlays/sc-region-piece.h"

// A 10 x 10 corner handle of the region frame. Dragging it reports the global cursor position.
class SCRegionCorner : public SCRegionPiece {
    Q_OBJECT

public:
    enum Corner { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

    SCRegionCorner(Corner corner, QWidget* parent);

signals:
    void cornerMoved(SCRegionCorner::Corner corner, const QPoint& position);

protected:
    void positionDragged(const QPoint& globalPos) override;

private:
    Corner corner;
};
