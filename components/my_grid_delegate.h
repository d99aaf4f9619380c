#pragma once

#include <QStyledItemDelegate>

class TMyGrid;

// Paints the data cells of a TMyGrid: the owner's background over the whole cell, then the
// text one blank in from the aligned edge and centred vertically as a block.
class TMyGridDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit TMyGridDelegate(TMyGrid& grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    TMyGrid& grid;
};
