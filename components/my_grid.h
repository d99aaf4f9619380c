#pragma once

#include "components/colors.h"
#include "components/my_win_base.h"

#include <QFont>
#include <QTableWidget>
#include <functional>

// What a data cell is painted with; the grid's owner may change it per cell.
struct TMyGridCellLook {
    TColor color;
    QFont font;
    TColor font_color;
};

// A string grid whose owner chooses each data cell's background and font, with text aligned
// one blank's width from the cell's edges and centred vertically. Row numbers count data rows
// from 0; the titles are the horizontal header.
class TMyGrid : public QTableWidget {
    Q_OBJECT

public:
    using DrawParamsHandler =
        std::function<void(const TMyGrid& sender, int column, int row, TMyGridCellLook& look)>;
    using AlignmentHandler =
        std::function<void(const TMyGrid& sender, int column, int row, TAlignment& alignment)>;

    explicit TMyGrid(QWidget* parent = nullptr);

    TAlignment fixed_alignment() const { return title_alignment; }
    void set_fixed_alignment(TAlignment value);
    TAlignment alignment() const { return data_alignment; }
    void set_alignment(TAlignment value);
    // "\B" and "\I" at the start of a text make it bold or italic (and are not shown).
    bool add_charasters() const { return style_prefixes; }
    void set_add_charasters(bool value);
    // true (the default) makes the default row height that of a choice box.
    void set_auto_row_height(bool value);
    // Not empty: as many columns as titles, and the titles in the header.
    void set_top_strings(const QStringList& titles);
    const QStringList& top_strings() const { return titles; }
    // Selected cells keep the highlight colours; false paints them as the owner asks.
    bool use_sel_color() const { return selection_colors; }
    void set_use_sel_color(bool value);
    void set_on_get_draw_params(DrawParamsHandler handler);
    void set_on_get_alignment(AlignmentHandler handler);

    QString cell(int row, int column) const;
    // Stores the text only when it differs, so an unchanged write causes no repaint.
    void set_cell(int row, int column, const QString& text);

    // The look and alignment of a data cell, as the owner's handlers decide them.
    TMyGridCellLook cell_look(int column, int row, bool selected) const;
    TAlignment cell_alignment(int column, int row) const;

private:
    TAlignment title_alignment = taCenter;
    TAlignment data_alignment = taRightJustify;
    bool style_prefixes = false;
    bool auto_row_height = true;
    QStringList titles;
    bool selection_colors = true;
    DrawParamsHandler on_get_draw_params;
    AlignmentHandler on_get_alignment;
};

Qt::Alignment to_qt_alignment(TAlignment alignment);
