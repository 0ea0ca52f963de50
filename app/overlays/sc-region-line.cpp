#include "overlays/sc-region-line.h"

SCRegionLine::SCRegionLine(Edge edge, QWidget* parent)
    : SCRegionPiece(edge == Top || edge == Bottom ? Qt::SizeVerCursor : Qt::SizeHorCursor, parent)
    , edge(edge)
{
}

void SCRegionLine::positionDragged(const QPoint& globalPos)
{
    emit edgeMoved(edge, edge == Top || edge == Bottom ? globalPos.y() : globalPos.x());
}
