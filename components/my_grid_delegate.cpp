/*
 * Paints each grid cell. It fills the background from the grid's cell_look, optionally turns a
 * style prefix into font changes, and draws the text in the cell's alignment, inset by one blank
 * and centred vertically.
 */
#include "components/my_grid_delegate.h"

#include "components/my_grid.h"

#include <QPainter>

namespace {

// "\B" adds bold and "\I" italic; any two-character prefix after a backslash is not shown.
QString take_style_prefix(QString text, QFont& font) {
    // Text shorter than two characters, or not starting with a backslash, comes back unchanged.
    // Only one prefix is taken, so "\B\Ix" shows as "\Ix" in bold.
    if (text.size() < 2 || text[0] != QLatin1Char('\\'))
        return text;
    const QChar style = text[1].toUpper();
    if (style == QLatin1Char('B'))
        font.setBold(true);
    if (style == QLatin1Char('I'))
        font.setItalic(true);
    return text.mid(2);
}

} // namespace

// The grid becomes the delegate's Qt parent and is kept by reference for every paint.
TMyGridDelegate::TMyGridDelegate(TMyGrid& grid) : QStyledItemDelegate(&grid), grid(grid) {}

void TMyGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const int column = index.column();
    const int row = index.row();
    TMyGridCellLook look = grid.cell_look(column, row, option.state & QStyle::State_Selected);
    const QRect cell = option.rect;
    painter->save();
    // Clipping keeps long text out of neighbouring cells, and restore returns the painter's state
    // for the next cell.
    painter->setClipRect(cell);
    painter->fillRect(cell, to_qcolor(look.color));

    QString text = index.data(Qt::DisplayRole).toString();
    if (grid.add_charasters())
        text = take_style_prefix(text, look.font);
    // Text that is empty, or became empty once its prefix was taken, leaves just the background.
    if (!text.isEmpty()) {
        const QFontMetrics metrics(look.font);
        const int blank = metrics.horizontalAdvance(QLatin1Char(' '));
        const int flags = int(to_qt_alignment(grid.cell_alignment(column, row))) | Qt::AlignTop;
        QRect box = cell.adjusted(blank, 0, -blank, 0);
        const int text_height = metrics.boundingRect(box, flags, text).height();
        // Example: a 24-pixel cell with 16-pixel text starts the box 4 pixels below the cell's
        // top.
        box.setTop(cell.top() + (cell.height() - text_height) / 2);
        painter->setFont(look.font);
        painter->setPen(to_qcolor(look.font_color));
        painter->drawText(box, flags, text);
    }
    painter->restore();
}
