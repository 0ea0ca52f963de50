#include "files/sc-file-item-delegate.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QHelpEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QToolTip>

namespace {

constexpr int kTextLeft = 14;
constexpr int kIconSize = 18;
constexpr int kIconInset = 12; // above and below an 18-pixel icon in a 42-pixel row
constexpr int kDeleteIconSize = 16;
constexpr int kDeleteIconInset = 13;
constexpr int kIconStep = 26; // from one icon's left edge to the next one's
constexpr int kTextGap = 4;   // between the text's end and the first icon

const QColor kBackground(0x24, 0x25, 0x2B);
const QColor kBackgroundHovered(0x2D, 0x2F, 0x36);
const QColor kBackgroundSelected(0x30, 0x31, 0x39);
const QColor kLine(0x34, 0x36, 0x3E);
const QColor kLineSelected(0x43, 0x46, 0x50);
const QColor kText(0xD0, 0xD3, 0xDA);
const QColor kTextHighlighted(0xF4, 0xF5, 0xF7);
const QColor kTextMissing(0x6E, 0x71, 0x7B);
const QColor kTextMissingHighlighted(0x8C, 0x8F, 0x99);
const QColor kIconColour(0xD0, 0xD3, 0xDA);

QRect iconRect(const QRect& row, int left, int size, int inset)
{
    return QRect(QPoint(left, row.top() + inset), QPoint(left + size - 1, row.bottom() - inset));
}

// The SVG drawn in `colour` over its own shape, at the painter's pixel density.
QPixmap tintedIcon(const QString& file, const QSize& size, qreal ratio)
{
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QSvgRenderer(file).render(&painter, QRectF(QPointF(0, 0), size));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), size), kIconColour);
    return pixmap;
}

bool hasCameraFile(const QModelIndex& index)
{
    return QFileInfo::exists(SCFileManager::cameraFilePath(index.data(SCFileManager::kPathRole).toString()));
}

bool isMissing(const QModelIndex& index)
{
    return index.data(SCFileManager::kMissingRole).toBool();
}

}

SCFileManager::FileItemDelegate::Areas SCFileManager::FileItemDelegate::areas(
    const QRect& row, bool hasCameraFile, bool missing)
{
    Areas areas;
    hasCameraFile = hasCameraFile && !missing;
    const int deleteLeft = row.right() - kIconStep;
    const int folderLeft = deleteLeft - (hasCameraFile ? 2 : 1) * kIconStep;
    const int editLeft = folderLeft - kIconStep;
    areas.text = QRect(QPoint(row.left() + kTextLeft, row.top()), QPoint(editLeft - kTextGap, row.bottom()));
    areas.edit = iconRect(row, editLeft, kIconSize, kIconInset);
    areas.folder = iconRect(row, folderLeft, kIconSize, kIconInset);
    if (hasCameraFile)
        areas.camera = iconRect(row, deleteLeft - kIconStep, kIconSize, kIconInset);
    areas.remove = iconRect(row, deleteLeft, kDeleteIconSize, kDeleteIconInset);
    if (missing) {
        areas.edit = QRect();
        areas.folder = QRect();
    }
    return areas;
}

SCFileManager::FileItemDelegate::FileItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void SCFileManager::FileItemDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect& row = option.rect;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(row, selected ? kBackgroundSelected : hovered ? kBackgroundHovered : kBackground);
    const QRectF line(row);
    painter->setPen(QPen(selected ? kLineSelected : kLine, 1));
    painter->drawLine(QPointF(line.left(), line.bottom() - 0.5), QPointF(line.right(), line.bottom() - 0.5));

    const bool missing = isMissing(index);
    const Areas area = areas(row, hasCameraFile(index), missing);
    const QString name = option.fontMetrics.elidedText(
        index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, area.text.width());
    painter->setFont(option.font);
    if (missing)
        painter->setPen(selected || hovered ? kTextMissingHighlighted : kTextMissing);
    else
        painter->setPen(selected || hovered ? kTextHighlighted : kText);
    painter->drawText(area.text, Qt::AlignLeft | Qt::AlignVCenter, name);

    if (hovered) {
        const qreal ratio = painter->device()->devicePixelRatioF();
        const struct {
            QRect rect;
            const char* file;
        } icons[] = {
            { area.edit, ":/res/forms/images/video-edit.svg" },
            { area.folder, ":/res/forms/images/file-folder.svg" },
            { area.camera, ":/res/forms/images/file-webcam.svg" },
            { area.remove, ":/res/forms/images/file-delete.svg" },
        };
        for (const auto& icon : icons) {
            if (!icon.rect.isNull())
                painter->drawPixmap(icon.rect.topLeft(), tintedIcon(QString::fromLatin1(icon.file), icon.rect.size(), ratio));
        }
    }
    painter->restore();
}

QSize SCFileManager::FileItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), kRowHeight);
}

bool SCFileManager::FileItemDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);

    const bool missing = isMissing(index);
    const Areas area = areas(option.rect, hasCameraFile(index), missing);
    if (missing && area.text.contains(event->pos())) {
        QToolTip::showText(event->globalPos(),
            SCFileManager::tr("File not found: %1").arg(index.data(SCFileManager::kPathRole).toString()),
            view->viewport(), area.text);
        return true;
    }
    const struct {
        QRect rect;
        const char* text;
    } tips[] = {
        { area.edit, QT_TR_NOOP("Edit") },
        { area.folder, QT_TR_NOOP("Show in Folder") },
        { area.camera, QT_TR_NOOP("Show Camera File") },
        { area.remove, QT_TR_NOOP("Delete") },
    };
    for (const auto& tip : tips) {
        if (!tip.rect.isNull() && tip.rect.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), SCFileManager::tr(tip.text), view->viewport(), tip.rect);
            return true;
        }
    }
    QToolTip::hideText();
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
