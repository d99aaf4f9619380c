// What the main window's views show: the packed-file list, the tree of areas and wells with how
// fresh each well is, and the file grid of the selected well.

#include "app/main_window.h"

#include "app/configuration.h"
#include "app/form_state.h"
#include "app/icons.h"
#include "app/main_window_common.h"
#include "library/time_works.h"
#include "pipeline/well_file_index.h"
#include "pipeline/well_freshness.h"

#include <QHeaderView>
#include <QListWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

constexpr int k_node_role = Qt::UserRole;

const TREE_NODE* node_of(const QTreeWidgetItem* item) {
    return static_cast<const TREE_NODE*>(item->data(0, k_node_role).value<void*>());
}

// Pale red: a well that has sent nothing for longer than the set time.
constexpr TColor k_quiet_well_colour = 0x00E1E1FF;

} // namespace

void TRecMainForm::refresh_packed_list() {
    packed_scan.start(
        [from_path = from_path] {
            return folder_is_usable(from_path) ? packed_files(from_path) : std::vector<PackedItem>{};
        },
        [this](const std::vector<PackedItem>& items) { show_packed_list(items); });
}

void TRecMainForm::show_packed_list(const std::vector<PackedItem>& items) {
    ListView1->setUpdatesEnabled(false);
    ListView1->clear();
    QStringList names;
    names.reserve(static_cast<qsizetype>(items.size()));
    for (const auto& item : items)
        names << text_of(item.name);
    ListView1->addItems(names); // inserted at once: one by one costs a layout each
    for (int row = 0; row < ListView1->count(); ++row)
        ListView1->item(row)->setIcon(icon(items[row].zreg_or_rar ? Picture::package : Picture::archive));
    ListView1->setUpdatesEnabled(true);
}

void TRecMainForm::refresh_tree() {
    tree_scan.start(
        [to_path = settings.to_path] {
            auto root = std::make_shared<TREE_NODE>(0, to_path, "Все данные");
            if (folder_is_usable(to_path))
                root->populate();
            return root;
        },
        [this](std::shared_ptr<TREE_NODE> root) { show_tree(std::move(root)); });
}

void TRecMainForm::show_tree(std::shared_ptr<TREE_NODE> root_node) {
    // The folder selected before stays selected when it is still there.
    const auto* current = Tree->currentItem() ? node_of(Tree->currentItem()) : nullptr;
    const std::string selected_path = current ? current->path : std::string();
    Tree->setUpdatesEnabled(false);
    Tree->clear();
    // Column 1: how fresh a well's data is. Both as wide as their texts, which the pane makes room for.
    Tree->setColumnCount(2);
    Tree->header()->setStretchLastSection(false);
    Tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree_root = std::move(root_node);
    auto* root = new QTreeWidgetItem(Tree, {text_of(tree_root->caption)});
    root->setData(0, k_node_role, QVariant::fromValue(static_cast<void*>(tree_root.get())));
    root->setIcon(0, icon(Picture::all_data));
    add_tree_items(root, *tree_root);
    root->setExpanded(true);
    Tree->setUpdatesEnabled(true);
    fit_tree_pane();
    quiet_wells.clear();
    start_freshness();
    for (QTreeWidgetItemIterator item(Tree); *item; ++item)
        if (node_of(*item)->path == selected_path) {
            Tree->setCurrentItem(*item);
            return;
        }
    fill_grid({});
}

void TRecMainForm::add_tree_items(QTreeWidgetItem* parent, const TREE_NODE& node) {
    for (const auto& child : node.children) {
        auto* item = new QTreeWidgetItem(parent, {text_of(child->caption)});
        item->setData(0, k_node_role, QVariant::fromValue(static_cast<void*>(child.get())));
        item->setIcon(0, icon(child->level == 1 ? Picture::area : Picture::well));
        add_tree_items(item, *child);
    }
}

// A tree item became the current one: the grid lists the files of its well.
void TRecMainForm::TreeChange(QTreeWidgetItem* item) {
    const auto* node = item ? node_of(item) : nullptr;
    if (!node)
        return;
    std::vector<PORE_FILES> files;
    list_well_files(*node, files);
    shown_well_quiet = quiet_wells.count(node->path) > 0 && quiet_wells.at(node->path);
    fill_grid(files);
}

void TRecMainForm::start_freshness() {
    std::vector<std::string> wells;
    for (QTreeWidgetItemIterator item(Tree); *item; ++item)
        if (node_of(*item)->level == 2)
            wells.push_back(node_of(*item)->path);
    using Newest = std::map<std::string, std::optional<std::uint32_t>>;
    freshness_read.start(
        [wells, index_file = work_folder + ".wells"] {
            const WellFileIndex index(index_file);
            Newest newest;
            for (const auto& well : wells)
                newest[well] = newest_record_of_well(well, index);
            return newest;
        },
        [this](const Newest& newest) { show_freshness(newest); });
}

void TRecMainForm::show_freshness(const std::map<std::string, std::optional<std::uint32_t>>& newest) {
    const auto now = lib::local_time_seconds();
    const auto quiet_minutes = quiet_minutes_setting(settings_file);
    for (QTreeWidgetItemIterator item(Tree); *item; ++item) {
        const auto* node = node_of(*item);
        const auto found = newest.find(node->path);
        if (found == newest.end())
            continue;
        const auto mark = well_freshness_mark(found->second, now, quiet_minutes);
        (*item)->setText(1, text_of(mark.text));
        (*item)->setToolTip(1, text_of(mark.tooltip));
        for (int column : {0, 1})
            (*item)->setBackground(column, mark.quiet ? QBrush(to_qcolor(k_quiet_well_colour)) : QBrush());
        // Rows of data are tinted for a well that has sent records and gone quiet; one without any has none.
        quiet_wells[node->path] = mark.quiet && found->second.has_value();
    }
    fit_tree_pane();
    if (const auto* shown = selected_node()) {
        const bool quiet = quiet_wells.count(shown->path) > 0 && quiet_wells.at(shown->path);
        if (quiet != shown_well_quiet) {
            shown_well_quiet = quiet;
            Grid->viewport()->update();
        }
    }
}

void TRecMainForm::fill_grid(const std::vector<PORE_FILES>& files) {
    Grid->setRowCount(files.empty() ? 1 : static_cast<int>(files.size()));
    for (int column = 0; files.empty() && column < 3; ++column)
        Grid->set_cell(0, column, "");
    for (int row = 0; row < static_cast<int>(files.size()); ++row) {
        const auto& file = files[row];
        Grid->set_cell(row, 0, text_of(trip_cell_text(file.trip_number)));
        Grid->set_cell(row, 1, text_of(" " + file.file_name));
        Grid->set_cell(row, 2, text_of(" " + file.remark));
    }
    btnShowFile->setEnabled(!files.empty());
    if (!files.empty())
        Grid->setCurrentCell(0, 1); // the file "Просмотр файла" opens until another row is chosen
    fit_grid_columns(*Grid, true);
}

// The grid asks the background colour of each data row.
TColor TRecMainForm::GridGetDrawParams(int row) const {
    switch (shown_well_quiet ? RowColour::quiet_well : row_colour(Grid->cell(row, 0).toStdString())) {
    case RowColour::window:
        return clWindow;
    case RowColour::pale_green:
        return 0x00E8FFE8;
    case RowColour::quiet_well:
        return k_quiet_well_colour;
    case RowColour::pale_cyan:
        break;
    }
    return 0x00FFFFE1;
}

const TREE_NODE* TRecMainForm::selected_node() const {
    const auto* item = Tree->currentItem();
    return item ? node_of(item) : nullptr;
}
