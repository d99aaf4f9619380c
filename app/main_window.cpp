#include "app/main_window.h"

#include "app/about_form.h"
#include "app/app_events.h"
#include "app/beeper.h"
#include "app/configuration.h"
#include "app/desktop_opener.h"
#include "app/extraction_run.h"
#include "app/file_operation.h"
#include "app/form_state.h"
#include "app/handover_files.h"
#include "app/icons.h"
#include "app/ini_section.h"
#include "app/opt_form.h"
#include "app/progress_form.h"
#include "app/registry_mirror.h"
#include "library/fileworks.h"
#include "library/paths.h"
#include "library/time_works.h"
#include "pipeline/well_file_index.h"
#include "pipeline/well_freshness.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr auto k_layout_section = "RecMainForm";
constexpr int k_node_role = Qt::UserRole;

QString text_of(const std::string& text) {
    return QString::fromStdString(text);
}

// A question with the buttons "Да" and "Нет"; true for "Да".
bool ask_yes_no(QWidget* parent, const QString& caption, const QString& text, bool yes_by_default) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText("Да");
    box.button(QMessageBox::No)->setText("Нет");
    box.setDefaultButton(yes_by_default ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// The trash lies in the user's data folder, which a fresh account may not have yet.
bool move_to_desktop_trash(const std::string& path) {
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    return QFile::moveToTrash(QString::fromStdString(path));
}

const TREE_NODE* node_of(const QTreeWidgetItem* item) {
    return static_cast<const TREE_NODE*>(item->data(0, k_node_role).value<void*>());
}

QToolBar* make_tool_bar(const char* name, QWidget* parent) {
    auto* bar = new QToolBar(parent);
    bar->setObjectName(name);
    bar->setIconSize(QSize(design_size(20), design_size(20)));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return bar;
}

// Pale red: a well that has sent nothing for longer than the set time.
constexpr TColor k_quiet_well_colour = 0x00E1E1FF;

} // namespace

TRecMainForm::TRecMainForm(const StateFolders& folders, std::vector<std::string> command_line_packages)
    : signal_end_of_runs(signal_completion), report_problem([this](const QString& text) {
          std::fprintf(stderr, "talvex2: %s\n", qPrintable(text));
          if (!quitting) // a logout does not wait for anyone to read it
              QMessageBox::critical(this, "  ОШИБКА", text);
      }),
      ask([this](const QString& caption, const QString& text, bool yes_by_default) {
          return ask_yes_no(this, caption, text, yes_by_default);
      }),
      choose_folder(TOptForm::choose_folder), move_to_trash(move_to_desktop_trash),
      open_file(open_with_desktop), folder(folders.state), settings_file(folders.config + "talvex2.ini"),
      registry_file(folder + "TemporaryFileData.bin"), handle_file(folder + ".handle"),
      handover_file(folder + ".files"), work_folder(folders.cache + "temp.dir.tmp"),
      command_line_packages(std::move(command_line_packages)), settings(default_configuration()) {
    setObjectName(k_layout_section);
    setWindowTitle("Распаковка данных системы *Варда-1*");
    create_widgets();
    create_menu();
    apply_program_fonts(*this);
    set_grid_titles(*Grid, {" № Рейса ", " Имя ", " Примечание "});
    Grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(Grid->font()).height() + 4);

    registry.load(registry_file);
    std::string settings_problem;
    try {
        load_settings(settings_file, settings);
    } catch (const std::runtime_error& error) {
        settings_problem = error.what();
    }
    from_path = settings.from_path;
    refresh_tree();
    refresh_packed_list();
    auto* freshness_clock = new QTimer(this);
    connect(freshness_clock, &QTimer::timeout, this, [this] { start_freshness(); });
    freshness_clock->start(60'000);
    setAcceptDrops(true);
    load_layout();
    if (!write_data_path_mirror(settings.to_path))
        append_log_line("Не удалось записать DataPath в хранилище настроек пользователя");
    if (!settings_problem.empty())
        append_log_line(settings_problem);
    if (!write_handle_file(handle_file, getpid()))
        append_log_line("Не удалось записать файл " + handle_file + ": повторный запуск откроет второе окно");
}

TRecMainForm::~TRecMainForm() = default;

void TRecMainForm::create_widgets() {
    resize(design_size(980), design_size(601));
    move(design_size(90), design_size(48));

    auto* client = new QWidget(this);
    auto* margins = new QVBoxLayout(client);
    margins->setContentsMargins(3, 3, 3, 2);
    setCentralWidget(client);

    vertical_splitter = new QSplitter(Qt::Vertical, client);
    vertical_splitter->setHandleWidth(4);
    vertical_splitter->setChildrenCollapsible(false);
    margins->addWidget(vertical_splitter);
    horizontal_splitter = new QSplitter(Qt::Horizontal, vertical_splitter);
    horizontal_splitter->setHandleWidth(5);
    horizontal_splitter->setChildrenCollapsible(false);
    horizontal_splitter->setOpaqueResize(false); // dragged as a line

    // Packed data: the packages waiting in the input folder.
    MyContainer1 = make_container("  Упакованные данные", clWindow, horizontal_splitter);
    MyContainer1->setObjectName("MyContainer1");
    MyContainer1->setMinimumWidth(16);
    ToolBar1 = make_tool_bar("ToolBar1", MyContainer1);
    MyContainer1->content()->addWidget(ToolBar1);
    ListView1 = new QListWidget(MyContainer1);
    ListView1->setObjectName("ListView1");
    ListView1->setViewMode(QListView::ListMode);
    ListView1->setFlow(QListView::TopToBottom);
    ListView1->setWrapping(true);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setLayoutMode(QListView::Batched); // a long list is laid out between frames
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setFrameShape(QFrame::NoFrame);
    MyContainer1->content()->addWidget(ListView1);

    // Unpacked data: the tree of areas and wells beside the files of the selected well.
    MyContainer2 = make_container("  Распакованные данные", clBtnFace, horizontal_splitter);
    MyContainer2->setObjectName("MyContainer2");
    MyContainer2->setMinimumWidth(16);
    auto* inner = new QSplitter(Qt::Horizontal, MyContainer2);
    inner->setHandleWidth(5);
    inner->setChildrenCollapsible(false);
    MyContainer2->content()->addWidget(inner);
    auto* tree_panel = new QWidget(inner);
    auto* tree_layout = new QVBoxLayout(tree_panel);
    tree_layout->setContentsMargins(0, 0, 0, 0);
    tree_layout->setSpacing(0);
    ToolBar2 = make_tool_bar("ToolBar2", tree_panel);
    tree_layout->addWidget(ToolBar2);
    Tree = new QTreeWidget(tree_panel);
    Tree->setObjectName("Tree");
    Tree->setHeaderHidden(true);
    Tree->setIndentation(design_size(19));
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tree->setContextMenuPolicy(Qt::PreventContextMenu); // a right click selects
    Tree->setFrameShape(QFrame::NoFrame);
    tree_layout->addWidget(Tree);

    auto* file_panel = new QWidget(inner);
    auto* file_layout = new QVBoxLayout(file_panel);
    file_layout->setContentsMargins(0, 0, 0, 0);
    file_layout->setSpacing(0);
    Grid = new StringGrid(file_panel);
    Grid->setObjectName("Grid");
    Grid->verticalHeader()->hide();
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid->setFrameShape(QFrame::NoFrame);
    Grid->set_alignment(taLeftJustify);
    Grid->set_on_get_draw_params(
        [this](const TMyGrid&, int, int row, TMyGridCellLook& look) { look.color = GridGetDrawParams(row); });
    Grid->horizontalHeader()->setHighlightSections(false);
    Grid->horizontalHeader()->setSectionsClickable(false);
    file_layout->addWidget(Grid, 1);
    MyRectangle1 = make_line(file_panel);
    MyRectangle1->setObjectName("MyRectangle1");
    file_layout->addWidget(MyRectangle1);
    auto* strip = new QWidget(file_panel);
    strip->setFixedHeight(design_size(37));
    btnShowFile = new Button("Просмотр файла", strip);
    btnShowFile->setObjectName("btnShowFile");
    btnShowFile->setGeometry(design_size(5), design_size(6), design_size(171), design_size(28));
    file_layout->addWidget(strip);
    inner->addWidget(tree_panel);
    inner->addWidget(file_panel);
    inner->setStretchFactor(1, 1);
    inner->setSizes({design_size(255), design_size(980 - 278 - 255)});

    horizontal_splitter->addWidget(MyContainer1);
    horizontal_splitter->addWidget(MyContainer2);
    horizontal_splitter->setStretchFactor(0, 0);
    horizontal_splitter->setStretchFactor(1, 1);
    horizontal_splitter->setSizes({design_size(278), design_size(980 - 278)});

    // The log.
    MyContainer4 = make_container("  Журнал", clWindow, vertical_splitter);
    MyContainer4->setObjectName("MyContainer4");
    MyContainer4->setMinimumHeight(16);
    Memo1 = new QPlainTextEdit(MyContainer4);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MyContainer4->content()->addWidget(Memo1);
    vertical_splitter->addWidget(horizontal_splitter);
    vertical_splitter->addWidget(MyContainer4);
    vertical_splitter->setStretchFactor(0, 1);
    vertical_splitter->setStretchFactor(1, 0);
    vertical_splitter->setSizes({design_size(601 - 154), design_size(154)});

    statusBar()->setSizeGripEnabled(true);
    // The credit line stays: a temporary message (a menu item's tip) would replace it.
    statusBar()->addWidget(new QLabel("Talvex 2 — распаковка данных ГТИ станций «Варда-1» и «Кирна-5»"), 1);

    ToolBar1->addAction(add_action("tbtnExtract", " Распаковать все данные ", icon(Picture::extract),
                                   &TRecMainForm::tbtnExtractClick));
    ToolBar1->addAction(
        add_action("tbtnDelete", " Удалить файл ", icon(Picture::remove), &TRecMainForm::tbtnDeleteClick));
    ToolBar2->addAction(
        add_action("tbtnCopyTo", " Копировать в... ", icon(Picture::copy), &TRecMainForm::tbtnCopyToClick));
    ToolBar2->addAction(add_action("tbtbDeleteExtracted", " Удалить данные ", icon(Picture::remove),
                                   &TRecMainForm::tbtbDeleteExtractedClick));
    for (auto* action : ToolBar1->actions() + ToolBar2->actions())
        action->setToolTip(action->text());

    connect(Tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { TreeChange(current); });
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { GridDblClick(); });
    connect(btnShowFile, &TMyButton::clicked, this, [this] { btnShowFileClick(); });
}

QAction* TRecMainForm::add_action(const char* name, const QString& text, const QIcon& icon,
                                  void (TRecMainForm::*handler)()) {
    auto* action = new QAction(icon, text, this);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
}

void TRecMainForm::create_menu() {
    auto* file = menuBar()->addMenu("Файл");
    auto* exit = add_action("mnuExit", "Выход", QIcon(), &TRecMainForm::mnuExitClick);
    exit->setShortcut(QKeySequence("Alt+X"));
    file->addAction(exit);

    auto* view = menuBar()->addMenu("Вид");
    auto* refresh = add_action("N10", "Обновить списки", QIcon(), &TRecMainForm::N10Click);
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    view->addAction(refresh);

    auto* options = menuBar()->addMenu("Настройка");
    options->addAction(add_action("N4", "Нстройки программы...", QIcon(), &TRecMainForm::N4Click));

    auto* help = menuBar()->addMenu("Справка");
    auto* call_help = help->addAction("Вызов справки");
    call_help->setObjectName("mnuHelpCall");
    call_help->setShortcut(QKeySequence(Qt::Key_F1));
    call_help->setEnabled(false);
    help->addSeparator();
    help->addAction(add_action("N8", "О программе...", QIcon(), &TRecMainForm::N8Click));
}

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
    // Column 1: how fresh a well's data is.
    Tree->setColumnCount(2);
    Tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree_root = std::move(root_node);
    auto* root = new QTreeWidgetItem(Tree, {text_of(tree_root->caption)});
    root->setData(0, k_node_role, QVariant::fromValue(static_cast<void*>(tree_root.get())));
    root->setIcon(0, icon(Picture::all_data));
    add_tree_items(root, *tree_root);
    root->setExpanded(true);
    Tree->setUpdatesEnabled(true);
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
        for (int column : {0, 1})
            (*item)->setBackground(column, mark.quiet ? QBrush(to_qcolor(k_quiet_well_colour)) : QBrush());
        // Rows of data are tinted for a well that has sent records and gone quiet; one without any has none.
        quiet_wells[node->path] = mark.quiet && found->second.has_value();
    }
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

void TRecMainForm::append_log_line(const std::string& text) {
    Memo1->appendPlainText(text_of(timestamped(text)));
}

void TRecMainForm::tbtnExtractClick() {
    start_run("");
}

const TREE_NODE* TRecMainForm::selected_node() const {
    const auto* item = Tree->currentItem();
    return item ? node_of(item) : nullptr;
}

void TRecMainForm::tbtnDeleteClick() {
    std::vector<std::string> packages;
    for (int row = 0; row < ListView1->count(); ++row)
        if (ListView1->item(row)->isSelected())
            packages.push_back(from_path + ListView1->item(row)->text().toStdString());
    delete_routine(packages, [] {});
}

void TRecMainForm::tbtbDeleteExtractedClick() {
    const auto* node = selected_node();
    if (!node || node->path.empty())
        return;
    delete_routine({lib::exclude_trailing_backslash(node->path)}, [this] { refresh_tree(); });
}

void TRecMainForm::tbtnCopyToClick() {
    const auto* node = selected_node();
    if (!node)
        return;
    const auto chosen = choose_folder(nullptr, "Путь для копирования");
    if (chosen.isEmpty())
        return;
    copy_routine({lib::exclude_trailing_backslash(node->path)}, with_trailing_slash(chosen.toStdString()),
                 [] {});
}

void TRecMainForm::drop_files(const std::vector<std::string>& names) {
    if (names.empty())
        return;
    if (!folder_is_usable(from_path)) {
        report_problem(text_of("Файлы не скопированы: " + run_refusal(settings, true)));
        return;
    }
    if (!ask("Копирование упакованных данных", text_of(drop_question(names, from_path)), true))
        return;
    copy_routine(names, from_path, [this] { refresh_packed_list(); });
}

void TRecMainForm::btnShowFileClick() {
    const auto* node = selected_node();
    const int row = Grid->currentRow();
    if (!node || row < 0 || !Grid->item(row, 1))
        return;
    const auto name = Grid->item(row, 1)->text().trimmed().toStdString();
    const auto opener = opener_for(name);
    if (opener != FileOpener::nothing)
        open_file(node->path + name, opener);
}

// Moves the items to the trash once the user agrees; what the trash does not take is deleted for
// good after a second question. The packed-file list is refreshed, then `then` runs.
void TRecMainForm::delete_routine(const std::vector<std::string>& listed, std::function<void()> then) {
    const auto paths = existing_items(listed);
    if (paths.empty() || !ask("Удаление файлов", text_of(delete_question(paths)), false))
        return;
    auto refused = std::make_shared<std::vector<std::string>>(); // what the trash did not take
    run_file_work(
        " Удаление файлов...",
        [paths, refused, trash = move_to_trash](FileWork& work) {
            *refused = move_each_to_trash(paths, work, trash);
        },
        [this, refused, then = std::move(then)](const FileWork&) mutable {
            if (!refused->empty())
                return delete_for_good_routine(std::move(*refused), std::move(then));
            refresh_packed_list();
            then();
        });
}

void TRecMainForm::delete_for_good_routine(std::vector<std::string> paths, std::function<void()> then) {
    if (!ask("Удаление без корзины", text_of(delete_for_good_question(paths)), false)) {
        refresh_packed_list();
        then();
        return;
    }
    run_file_work(
        " Удаление файлов...", [paths = std::move(paths)](FileWork& work) { delete_for_good(paths, work); },
        [this, then = std::move(then)](const FileWork& work) {
            refresh_packed_list();
            then();
            if (!work.problems.empty())
                report_problem(text_of(problems_text("Не удалось удалить:", work.problems)));
        });
}

// Copies the sources into the destination folder, asking first when it already holds any of their
// names, and brings the window to the front when done; then `then` runs.
void TRecMainForm::copy_routine(const std::vector<std::string>& sources, const std::string& destination,
                                std::function<void()> then) {
    const auto existing = names_already_there(sources, destination);
    if (!existing.empty() &&
        !ask("Копирование файлов", text_of(merge_question(existing, destination)), false)) {
        then();
        return;
    }
    run_file_work(
        " Копирование файлов...",
        [sources, destination](FileWork& work) { copy_into(sources, destination, work); },
        [this, then = std::move(then)](const FileWork& work) {
            raise();
            activateWindow();
            then();
            if (!work.problems.empty())
                report_problem(text_of(problems_text("Не удалось скопировать:", work.problems)));
        });
}

// Runs the body under its progress dialog with the window disabled; `then` gets the finished work.
void TRecMainForm::run_file_work(const QString& title, std::function<void(FileWork&)> body,
                                 std::function<void(const FileWork&)> then) {
    setEnabled(false);
    after_file_work = std::move(then);
    file_work = std::make_unique<FileOperation>(this, title, std::move(body), [this] { file_work_ended(); });
}

void TRecMainForm::file_work_ended() {
    const auto finished = std::move(file_work); // its thread has ended
    const auto then = std::move(after_file_work);
    finished->dialog()->hide();
    setEnabled(progress == nullptr);
    if (quitting) {
        close();
        return;
    }
    then(finished->work());
    start_next_pending(); // packages handed over meanwhile
}

void TRecMainForm::dragEnterEvent(QDragEnterEvent* event) {
    for (const auto& url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
}

void TRecMainForm::dropEvent(QDropEvent* event) {
    std::vector<std::string> names;
    for (const auto& url : event->mimeData()->urls())
        if (url.isLocalFile())
            names.push_back(url.toLocalFile().toStdString());
    event->acceptProposedAction();
    // Asked once the drop has ended, so the program the files came from is not kept waiting.
    QMetaObject::invokeMethod(
        this, [this, names] { drop_files(names); }, Qt::QueuedConnection);
}

void TRecMainForm::GridDblClick() {
    if (btnShowFile->isEnabled())
        btnShowFileClick();
}

void TRecMainForm::N10Click() {
    refresh_tree();
    refresh_packed_list();
}

void TRecMainForm::N4Click() {
    if (!run_settings_dialog(this, settings, work_folder))
        return;
    append_log_line("Заданы новые настройки.");
    refresh_tree();
    from_path = settings.from_path;
    refresh_packed_list();
    if (!write_data_path_mirror(settings.to_path))
        append_log_line("Не удалось записать DataPath в хранилище настроек пользователя");
}

void TRecMainForm::N8Click() {
    TAboutForm about(this);
    about.exec();
}

void TRecMainForm::mnuExitClick() {
    close();
}

void TRecMainForm::start_run(const std::string& package) {
    if (progress || file_work)
        return;
    if (const auto refusal = run_refusal(settings, package.empty()); !refusal.empty()) {
        append_log_line("Распаковка " + (package.empty() ? std::string() : "пакета " + package + " ") +
                        "не выполнена: " + refusal);
        return;
    }
    progress = new Tfrm_progress;
    progress->move(geometry().center() - progress->rect().center());
    progress->show();
    progress->repaint();
    setEnabled(false);
    RunSetup setup{work_folder, registry_file, package, settings};
    run = std::make_unique<ExtractionRun>(std::move(setup), registry, progress, [this] { run_ended(); });
}

void TRecMainForm::run_ended() {
    const auto report = run->report();
    run.reset(); // the job's thread has ended
    for (const auto& line : report)
        Memo1->appendPlainText(text_of(line));
    QCoreApplication::sendPostedEvents(progress, WM_EXTRACT_PROGRESS);
    progress->set_busy(false);
    progress->close();
    delete progress;
    progress = nullptr;
    setEnabled(!file_work);
    if (quitting) {
        close();
        return;
    }
    refresh_tree();
    refresh_packed_list();
    if (start_next_pending())
        return;
    repaint();
    signal_end_of_runs();
}

bool TRecMainForm::event(QEvent* event) {
    if (event->type() == WM_OPEN_COMMAND_LINE) {
        if (settings_need_asking(settings)) { // packages handed over meanwhile wait for the answer
            asking_settings = true;
            N4Click();
            asking_settings = false;
        }
        for (const auto& package : command_line_packages)
            if (QFileInfo(text_of(package)).isFile())
                queue_or_start(package);
        take_handover_files(); // packages a later start could not hand over to the last window
        start_next_pending();
        return true;
    }
    if (event->type() == WM_FILES_HANDOVER) {
        hand_over("");
        return true;
    }
    return QMainWindow::event(event);
}

void TRecMainForm::hand_over(const std::string& package) {
    QApplication::setActiveWindow(this);
    raise();
    activateWindow();
    if (!package.empty())
        queue_or_start(package);
    take_handover_files();
}

void TRecMainForm::take_handover_files() {
    try {
        for (const auto& package : ::take_handover_files(handover_file))
            queue_or_start(package);
    } catch (const std::runtime_error& error) {
        append_log_line(error.what());
    }
}

void TRecMainForm::queue_or_start(const std::string& package) {
    if (closed) { // the queue is saved already: the package waits for the next start
        try {
            append_handover_files(handover_file, {package});
        } catch (const std::runtime_error& error) {
            std::fprintf(stderr, "talvex2: %s: пакет %s не будет распакован\n", error.what(),
                         package.c_str());
        }
        return;
    }
    if (progress || file_work || quitting || asking_settings)
        pending.push_back(package);
    else
        start_run(package);
}

bool TRecMainForm::start_next_pending() {
    while (!quitting && !progress && !file_work && !pending.empty()) {
        const auto next = pending.front();
        pending.pop_front();
        start_run(next); // a run refused by the settings says so in the log and the next is tried
    }
    return progress != nullptr;
}

void TRecMainForm::request_quit() {
    quitting = true;
    if (run)
        run->stop();
    if (file_work)
        file_work->cancel();
    // A question or an error box of the run would keep it waiting.
    for (auto* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
    if (!progress && !file_work)
        close();
}

void TRecMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_once)
        return;
    shown_once = true;
    // The container sizes of the layout, once the window has its final size.
    const auto widths = horizontal_splitter->sizes();
    if (saved_packed_width > 0 && widths.size() == 2)
        horizontal_splitter->setSizes({saved_packed_width, widths[0] + widths[1] - saved_packed_width});
    const auto heights = vertical_splitter->sizes();
    if (saved_log_height > 0 && heights.size() == 2)
        vertical_splitter->setSizes({heights[0] + heights[1] - saved_log_height, saved_log_height});
    QCoreApplication::postEvent(this, new QEvent(WM_OPEN_COMMAND_LINE));
}

void TRecMainForm::closeEvent(QCloseEvent* event) {
    if (progress || file_work) { // no run or file operation is cut short
        event->ignore();
        return;
    }
    if (!pending.empty()) {
        try {
            append_handover_files(handover_file, {pending.begin(), pending.end()});
            pending.clear();
        } catch (const std::runtime_error& error) {
            report_problem(text_of(std::string(error.what()) + ": пакеты из очереди не будут распакованы"));
        }
    }
    if (!save_settings(settings_file, settings))
        report_problem(text_of("Не удалось записать настройки в файл " + settings_file +
                               ": новые пути к данным не сохранены"));
    save_layout();
    remove_own_handle_file(handle_file, getpid());
    closed = true;
    event->accept();
}

void TRecMainForm::load_layout() {
    try {
        const auto section = IniSection::read(settings_file, k_layout_section);
        load_form_placement(*this, section);
        saved_packed_width = section.get_int("MyContainer1->Width", 0);
        saved_log_height = section.get_int("MyContainer4->Height", 0);
    } catch (const std::runtime_error& error) {
        append_log_line(error.what());
    }
}

void TRecMainForm::save_layout() {
    IniSection section;
    save_form_placement(*this, section);
    section.set_int("MyContainer1->Width", MyContainer1->width());
    section.set_int("MyContainer2->Width", MyContainer2->width());
    section.set_int("MyContainer4->Height", MyContainer4->height());
    if (!section.write(settings_file, k_layout_section))
        report_problem(text_of("Не удалось записать расположение окна в файл " + settings_file));
}
