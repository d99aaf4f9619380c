/*
 * Holds the helpers every window shares: saving and restoring a window's placement through an
 * IniSection, titling QTableWidget columns and sizing them by measured text, giving a window and
 * its children the program's fonts and label looks, and scaling design sizes by the primary
 * screen's logical DPI. The font family is looked up in the font database once and kept for the
 * whole process. Labels take their colour and weight from an integer "tag" property.
 */
#include "app/form_state.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableWidget>
#include <QTextEdit>

#include <cmath>
#include <optional>

namespace {

std::optional<QString> program_font() {
    // The lambda runs only at the first call, as a static local. It returns the family as the font
    // database spells it, matched without regard to case, trying Tahoma before Arial.
    static const std::optional<QString> chosen = []() -> std::optional<QString> {
        const auto families = QFontDatabase::families();
        for (const QString candidate : {"Tahoma", "Arial"})
            for (const auto& family : families)
                if (family.compare(candidate, Qt::CaseInsensitive) == 0)
                    return family;
        return std::nullopt;
    }();
    return chosen;
}

QFont console_font() {
    QFont font("Lucida Console", 9);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

void apply_label_tag(QLabel& label) {
    const int tag = label.property("tag").toInt();
    // Indexed by tag. The invalid colours at 0 and 4 leave the palette alone, so tag 4 only turns
    // bold and tag 5 is green and bold.
    const QColor colours[] = {QColor(),          QColor(0, 128, 0), QColor(255, 0, 0),
                              QColor(0, 0, 128), QColor(),          QColor(0, 128, 0)};
    // Tags outside 1 to 5, including the 0 that toInt gives for a missing property, change
    // nothing; this check also keeps the index inside the six entries.
    if (tag <= 0 || tag > 5)
        return;
    if (colours[tag].isValid()) {
        QPalette palette = label.palette();
        palette.setColor(QPalette::WindowText, colours[tag]);
        label.setPalette(palette);
    }
    if (tag >= 4) {
        QFont font = label.font();
        font.setBold(true);
        label.setFont(font);
    }
}

} // namespace

void save_form_placement(const QWidget& window, IniSection& section) {
    const bool moved_away = window.isMaximized() || window.isMinimized() || window.isFullScreen();
    // While the window is maximised, minimised or full screen, normalGeometry holds the restored
    // bounds; geometry would give the current, screen-sized rectangle instead.
    const QRect bounds = moved_away ? window.normalGeometry() : window.geometry();
    section.set_int("top", bounds.top());
    section.set_int("left", bounds.left());
    section.set_int("width", bounds.width());
    section.set_int("height", bounds.height());
    // A full-screen window is saved as state 0, like a normal one.
    section.set_int("state", window.isMaximized() ? 2 : window.isMinimized() ? 1 : 0);
}

void load_form_placement(QWidget& window, const IniSection& section) {
    const QRect current = window.geometry();
    // Each key falls back to the current value, so a section that lacks a key leaves that part of
    // the window as it is.
    window.move(section.get_int("left", current.left()), section.get_int("top", current.top()));
    window.resize(section.get_int("width", current.width()), section.get_int("height", current.height()));
    const int state = section.get_int("state", window.isMaximized() ? 2 : window.isMinimized() ? 1 : 0);
    // A flag is only ever added: state 0 does not clear a maximised or minimised flag the window
    // already has.
    if (state == 2)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    else if (state == 1)
        window.setWindowState(window.windowState() | Qt::WindowMinimized);
}

void set_grid_titles(QTableWidget& grid, const QStringList& titles) {
    // setColumnCount drops extra columns or adds columns without a title item. An existing title
    // item is rewritten only when its text differs.
    grid.setColumnCount(static_cast<int>(titles.size()));
    for (int column = 0; column < titles.size(); ++column) {
        auto* item = grid.horizontalHeaderItem(column);
        if (!item) {
            grid.setHorizontalHeaderItem(column, new QTableWidgetItem(titles[column]));
        } else if (item->text() != titles[column]) {
            item->setText(titles[column]);
        }
    }
}

int fit_grid_columns(QTableWidget& grid, bool fill_last) {
    const QFontMetrics metrics(grid.font());
    const int line_width = grid.showGrid() ? 1 : 0;
    int total = line_width;
    for (int column = 0; column < grid.columnCount(); ++column) {
        // A column is at least as wide as " # ", and every text is measured with two spaces of
        // padding. For example, a title measuring 40 and a widest cell measuring 55 give 55 + 1 =
        // 56.
        int width = metrics.horizontalAdvance(" # ");
        if (const auto* title = grid.horizontalHeaderItem(column))
            width = std::max(width, metrics.horizontalAdvance(title->text() + "  "));
        for (int row = 0; row < grid.rowCount(); ++row)
            if (const auto* cell = grid.item(row, column))
                width = std::max(width, metrics.horizontalAdvance(cell->text() + "  "));
        width += 1;
        if (column == grid.columnCount() - 1 && fill_last) {
            // The last column reaches the viewport's right edge but is never narrower than its
            // text. For example, a viewport 300 wide, grid lines of 1 and total 201 give 300 + 1 -
            // 201 = 100. The break leaves this column out of total, so the return covers only the
            // columns before it and their lines.
            grid.setColumnWidth(column, std::max(width, grid.viewport()->width() + line_width - total));
            break;
        }
        grid.setColumnWidth(column, width);
        total += width + line_width;
    }
    return total;
}

void apply_program_fonts(QWidget& window) {
    if (const auto family = program_font()) {
        QFont font = window.font();
        font.setFamily(*family);
        window.setFont(font);
    }
    for (auto* child : window.findChildren<QWidget*>()) {
        const bool untagged = child->property("tag").toInt() == 0;
        // Line edits and combo boxes always get the console font. A text pane gets it only when it
        // has no tag, so a tagged pane keeps the window's font. Labels get their tag's looks.
        if (qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child))
            child->setFont(console_font());
        else if ((qobject_cast<QPlainTextEdit*>(child) || qobject_cast<QTextEdit*>(child)) && untagged)
            child->setFont(console_font());
        else if (auto* label = qobject_cast<QLabel*>(child))
            apply_label_tag(*label);
    }
}

int design_size(int pixels_at_120_dpi) {
    const auto* screen = QGuiApplication::primaryScreen();
    // With no primary screen, 96 DPI is assumed. For example, 501 design pixels become
    // lround(400.8) = 401 at 96 DPI and lround(601.2) = 601 at 144 DPI.
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return static_cast<int>(std::lround(pixels_at_120_dpi * dpi / 120.0));
}
