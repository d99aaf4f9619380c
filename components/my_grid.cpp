/*
 * Holds the grid's settings for its delegate. cell_look and cell_alignment start from defaults and
 * then let the owner's handlers change them per cell, and setters that alter painting repaint the
 * viewport. Titles set the column count and the header labels. Cells are read and written as text,
 * through items created on demand.
 */
#include "components/my_grid.h"

#include "components/my_grid_delegate.h"

#include <QComboBox>
#include <QHeaderView>

Qt::Alignment to_qt_alignment(TAlignment alignment) {
    switch (alignment) {
    case taLeftJustify:
        return Qt::AlignLeft;
    case taRightJustify:
        return Qt::AlignRight;
    case taCenter:
        // taCenter, and any value outside the enum, centres horizontally.
        break;
    }
    return Qt::AlignHCenter;
}

TMyGrid::TMyGrid(QWidget* parent) : QTableWidget(parent) {
    // The delegate paints every cell through cell_look and cell_alignment; the setters that follow
    // apply the default header alignment and row height.
    setItemDelegate(new TMyGridDelegate(*this));
    set_auto_row_height(auto_row_height);
    set_fixed_alignment(title_alignment);
}

void TMyGrid::set_fixed_alignment(TAlignment value) {
    title_alignment = value;
    horizontalHeader()->setDefaultAlignment(to_qt_alignment(value) | Qt::AlignVCenter);
}

void TMyGrid::set_alignment(TAlignment value) {
    data_alignment = value;
    // The delegate reads these settings at paint time, so the visible cells only need repainting.
    viewport()->update();
}

void TMyGrid::set_add_charasters(bool value) {
    style_prefixes = value;
    viewport()->update();
}

void TMyGrid::set_top_strings(const QStringList& value) {
    if (value == titles)
        return;
    titles = value;
    // An empty list is stored but leaves the columns and header as they were.
    if (titles.isEmpty())
        return;
    setColumnCount(int(titles.size()));
    setHorizontalHeaderLabels(titles);
}

void TMyGrid::set_use_sel_color(bool value) {
    selection_colors = value;
    viewport()->update();
}

void TMyGrid::set_on_get_draw_params(DrawParamsHandler handler) {
    on_get_draw_params = std::move(handler);
    viewport()->update();
}

void TMyGrid::set_on_get_alignment(AlignmentHandler handler) {
    on_get_alignment = std::move(handler);
    viewport()->update();
}

QString TMyGrid::cell(int row, int column) const {
    const QTableWidgetItem* cell_item = item(row, column);
    return cell_item ? cell_item->text() : QString();
}

void TMyGrid::set_cell(int row, int column, const QString& text) {
    QTableWidgetItem* cell_item = item(row, column);
    if (!cell_item) {
        // Empty text written to a cell without an item creates no item; cell() reads both cases as
        // empty.
        if (!text.isEmpty())
            setItem(row, column, new QTableWidgetItem(text));
        return;
    }
    if (cell_item->text() != text)
        cell_item->setText(text);
}

TMyGridCellLook TMyGrid::cell_look(int column, int row, bool selected) const {
    // Selected cells then skip the owner's handler.
    if (selected && selection_colors)
        return {from_qcolor(palette().color(QPalette::Active, QPalette::Highlight)), font(),
                from_qcolor(palette().color(QPalette::Active, QPalette::HighlightedText))};
    TMyGridCellLook look{from_qcolor(palette().color(QPalette::Base)), font(),
                         from_qcolor(palette().color(QPalette::Text))};
    if (on_get_draw_params)
        on_get_draw_params(*this, column, row, look);
    return look;
}

TAlignment TMyGrid::cell_alignment(int column, int row) const {
    TAlignment value = data_alignment;
    if (on_get_alignment)
        on_get_alignment(*this, column, row, value);
    return value;
}

// Rows as high as a choice box, so that one fits a cell exactly. Applied when asked for, so a
// row height the owner sets afterwards stands.
void TMyGrid::set_auto_row_height(bool value) {
    auto_row_height = value;
    // false keeps the current default height and does not restore an earlier one.
    if (!value)
        return;
    QComboBox box;
    box.setFont(font());
    // A temporary choice box with the grid's font supplies the height, minus two pixels.
    verticalHeader()->setDefaultSectionSize(box.sizeHint().height() - 2);
}
