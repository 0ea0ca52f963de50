#include "overlays/sc-region-corner.h"

SCRegionCorner::SCRegionCorner(Corner corner, QWidget* parent)
    : SCRegionPiece(corner == TopLeft || corner == BottomRight ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor, parent)
    , corner(corner)
{
}

void SCRegionCorner::positionDragged(const QPoint& globalPos)
{
    emit cornerMoved(corner, globalPos);
}
