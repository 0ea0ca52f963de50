#pragma once

#include "files/sc-file-manager.h"

#include <QStyledItemDelegate>

// Paints a file list row (background, bottom line, the file name elided in the middle and, while
// the pointer is over the row, the action icons) and shows the icons' tool tips. GUI thread only.
class SCFileManager::FileItemDelegate : public QStyledItemDelegate {
public:
    static constexpr int kRowHeight = 42;

    // Where a row's text and icons lie, in the coordinates of its rectangle. `camera` is null when
    // the entry has no camera file; a missing file's row has only its text and the delete icon.
    struct Areas {
        QRect text;
        QRect edit;
        QRect folder;
        QRect camera;
        QRect remove;
    };
    static Areas areas(const QRect& row, bool hasCameraFile, bool missing = false);

    explicit FileItemDelegate(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
};
