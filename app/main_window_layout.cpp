// The main window's widgets: building them, laying them out, and keeping the layout in the settings.

#include "app/main_window.h"

#include "app/form_state.h"
#include "app/icons.h"
#include "app/ini_section.h"
#include "app/main_window_common.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleOptionViewItem>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace {

// The width of the tree's columns that shows each item whole, the items of folded areas included:
// the captions with their indentation and icons, and how fresh each well is.
int tree_columns_width(const QTreeWidget& tree) {
    // The option is set up as the tree's delegate gets it when painting, so the measured size
    // hints match what is drawn; the icon size falls back to the style's small icon size when the
    // tree has no valid icon size of its own.
    QStyleOptionViewItem option;
    option.initFrom(&tree);
    option.widget = &tree;
    const int icon_size = tree.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &tree);
    option.decorationSize = tree.iconSize().isValid() ? tree.iconSize() : QSize(icon_size, icon_size);
    int caption_width = 0;
    int freshness_width = 0;
    // The const_cast is needed only because QTreeWidgetItemIterator takes a non-const tree; the
    // loop just reads the items.
    for (QTreeWidgetItemIterator item(const_cast<QTreeWidget*>(&tree)); *item; ++item) {
        // Depth counts indentation steps: one for a top-level item when the root is decorated,
        // plus one per ancestor. With an indentation of 19, a well under an area under the root
        // has depth 3 and its caption starts 57 pixels in.
        int depth = tree.rootIsDecorated() ? 1 : 0;
        for (const auto* parent = (*item)->parent(); parent; parent = parent->parent())
            ++depth;
        const auto width = [&](int column) {
            const auto index = tree.indexFromItem(*item, column);
            return tree.itemDelegateForIndex(index)->sizeHint(option, index).width();
        };
        // The two maxima are taken separately, since the widest caption and the widest freshness
        // text may belong to different items; their sum is what both columns need side by side.
        caption_width = std::max(caption_width, tree.indentation() * depth + width(0));
        freshness_width = std::max(freshness_width, width(1));
    }
    return caption_width + freshness_width;
}

// The bars show only icons; their texts reach the user as tool tips, which create_widgets sets
// once the actions are added.
QToolBar* make_tool_bar(const char* name, QWidget* parent) {
    auto* bar = new QToolBar(parent);
    bar->setObjectName(name);
    bar->setIconSize(QSize(design_size(20), design_size(20)));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return bar;
}

} // namespace

// Every size goes through design_size. The numbers are tied together: 980 by 601 is the window
// that the splitter sizes below divide.
void TRecMainForm::create_widgets() {
    resize(design_size(980), design_size(601));
    move(design_size(90), design_size(48));

    auto* client = new QWidget(this);
    auto* margins = new QVBoxLayout(client);
    margins->setContentsMargins(3, 3, 3, 2);
    setCentralWidget(client);

    // The data panes sit above the log, and dragging a handle cannot collapse any pane to nothing.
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
    // With top-to-bottom flow and wrapping, names fill a column and then go on in the next one;
    // Adjust lays them out again when the pane is resized.
    ListView1->setWrapping(true);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setLayoutMode(QListView::Batched); // a long list is laid out between frames
    // Several packages can be selected at once; tbtnDeleteClick collects every selected row.
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setFrameShape(QFrame::NoFrame);
    MyContainer1->content()->addWidget(ListView1);

    // Unpacked data: the tree of areas and wells beside the files of the selected well.
    MyContainer2 = make_container("  Распакованные данные", clBtnFace, horizontal_splitter);
    MyContainer2->setObjectName("MyContainer2");
    MyContainer2->setMinimumWidth(16);
    // tree_splitter is kept because fit_tree_pane and save_layout read and set its sizes.
    auto* inner = tree_splitter = new QSplitter(Qt::Horizontal, MyContainer2);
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
    // Only the row decides the colour, so every cell of a row gets the same background.
    Grid->set_on_get_draw_params(
        [this](const TMyGrid&, int, int row, TMyGridCellLook& look) { look.color = GridGetDrawParams(row); });
    Grid->horizontalHeader()->setHighlightSections(false);
    Grid->horizontalHeader()->setSectionsClickable(false);
    file_layout->addWidget(Grid, 1);
    MyRectangle1 = make_line(file_panel);
    MyRectangle1->setObjectName("MyRectangle1");
    file_layout->addWidget(MyRectangle1);
    auto* strip = new QWidget(file_panel);
    // The strip has a fixed height and the button sits at a fixed position inside it, not in a
    // layout.
    strip->setFixedHeight(design_size(37));
    btnShowFile = new Button("Просмотр файла", strip);
    btnShowFile->setObjectName("btnShowFile");
    btnShowFile->setGeometry(design_size(5), design_size(6), design_size(171), design_size(28));
    file_layout->addWidget(strip);
    inner->addWidget(tree_panel);
    inner->addWidget(file_panel);
    // Extra width goes to the file panel only; the tree pane changes width only through
    // fit_tree_pane or the user.
    inner->setStretchFactor(1, 1);
    // The tree starts 255 wide and the files get what is left of the 980-wide window after the
    // 278-wide packed pane: 980 − 278 − 255 = 447.
    inner->setSizes({design_size(255), design_size(980 - 278 - 255)});

    horizontal_splitter->addWidget(MyContainer1);
    horizontal_splitter->addWidget(MyContainer2);
    // The packed list keeps its width when the window is resized, and the unpacked data take all
    // the growth.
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
    // The log starts 154 high and the data panes get the other 447 of the 601; the stretch factors
    // keep the log's height when the window is resized.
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
    // Each tool button's tip is its own caption, since the bars show icons alone.
    for (auto* action : ToolBar1->actions() + ToolBar2->actions())
        action->setToolTip(action->text());

    // Any drag of the inner handle counts as the user's choice: from then on fit_tree_pane leaves
    // the tree's width alone and save_layout stores it.
    connect(inner, &QSplitter::splitterMoved, this, [this] { tree_width_chosen = true; });
    connect(Tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { TreeChange(current); });
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { GridDblClick(); });
    connect(btnShowFile, &TMyButton::clicked, this, [this] { btnShowFileClick(); });
}

QAction* TRecMainForm::add_action(const char* name, const QString& text, const QIcon& icon,
                                  void (TRecMainForm::*handler)()) {
    auto* action = new QAction(icon, text, this);
    action->setObjectName(name);
    // The handler is a member function with no arguments, called on this window; the triggered
    // signal's checked flag is dropped.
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

// A settings file that cannot be read only puts its error in the log; values not read by then keep
// what they held before.
void TRecMainForm::load_layout() {
    try {
        const auto section = IniSection::read(settings_file, k_layout_section);
        load_form_placement(*this, section);
        // A missing key gives 0, which stands for "no saved size".
        saved_packed_width = section.get_int("MyContainer1->Width", 0);
        saved_log_height = section.get_int("MyContainer4->Height", 0);
        saved_tree_width = section.get_int("Tree->Width", 0);
        // Only a positive saved tree width counts as chosen, so a missing or zero width lets
        // fit_tree_pane size the pane to its items.
        tree_width_chosen = saved_tree_width > 0;
    } catch (const std::runtime_error& error) {
        append_log_line(error.what());
    }
}

// A failed write is reported to the user, while a failed read in load_layout only goes to the log.
void TRecMainForm::save_layout() {
    IniSection section;
    save_form_placement(*this, section);
    section.set_int("MyContainer1->Width", MyContainer1->width());
    section.set_int("MyContainer2->Width", MyContainer2->width());
    section.set_int("MyContainer4->Height", MyContainer4->height());
    if (tree_width_chosen) // else the pane fits its items anew at the next start
        section.set_int("Tree->Width", tree_splitter->sizes().value(0));
    if (!section.write(settings_file, k_layout_section))
        report_problem(text_of("Не удалось записать расположение окна в файл " + settings_file));
}

// Runs after the tree is rebuilt and again once the freshness texts arrive, because each can make
// the columns wider.
void TRecMainForm::fit_tree_pane() {
    if (tree_width_chosen)
        return;
    const auto sizes = tree_splitter->sizes();
    // The sizes are only adjusted when the splitter holds exactly its two panes, the tree and the
    // files.
    if (sizes.size() != 2)
        return;
    const int total = sizes[0] + sizes[1];
    const int scroll_bar = Tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Tree);
    // The width needed is both columns' content, the tree's frame on both sides and a vertical
    // scroll bar, reserved whether or not the bar shows.
    const int needed = tree_columns_width(*Tree) + 2 * Tree->frameWidth() + scroll_bar;
    // The file grid keeps at least two fifths of the container.
    const int width = std::min(needed, total * 3 / 5);
    // The pane only ever widens: when it is already as wide as needed, for example after a rebuild
    // with shorter captions, it is left as it is.
    if (width > sizes[0])
        tree_splitter->setSizes({width, total - width});
}
