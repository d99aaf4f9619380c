// Renders a sample of the program's own look to components_preview.png in the build folder, for
// review: the three container types, the separating line, the buttons and the file grid.

#include "components/my_button.h"
#include "components/my_container.h"
#include "components/my_grid.h"
#include "components/my_rectangle.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// Gives every preview panel the same base look: radius 1, clBtnShadow border and clWindow body.
// Callers then override single properties, such as the body colour or the radius.
TMyContainer* container(const QString& caption, TMyContainerType type) {
    auto* panel = new TMyContainer;
    panel->set_caption(caption);
    panel->set_type(type);
    panel->set_round_rect_radius(1);
    panel->set_border_color(clBtnShadow);
    panel->set_color(clWindow);
    return panel;
}

// Builds the grid with four sample rows: three file names under trip numbers and one row whose
// trip is not a number.
TMyGrid* file_grid() {
    auto* grid = new TMyGrid;
    grid->set_top_strings({" № Рейса ", " Имя ", " Примечание "});
    grid->set_alignment(taLeftJustify);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setFrameShape(QFrame::NoFrame);
    const QStringList trips{" 3", " 3", " 4", " ---"};
    const QStringList names{" well.realtim", " well.realdep", " well.reallag", " remarks.txt"};
    grid->setRowCount(int(trips.size()));
    for (int row = 0; row < trips.size(); ++row) {
        grid->set_cell(row, 0, trips[row]);
        grid->set_cell(row, 1, names[row]);
    }
    // The two-line note needs row 2 raised to 36 pixels to show both lines.
    grid->set_cell(2, 2, " две строки\n примечания");
    grid->setRowHeight(2, 36);
    grid->horizontalHeader()->setStretchLastSection(true);
    // Rows of one trip share a colour; consecutive trips alternate; no trip number is pale cyan.
    grid->set_on_get_draw_params([](const TMyGrid& sender, int, int row, TMyGridCellLook& look) {
        bool is_number = false;
        // trimmed() drops the leading blank; " ---" does not parse as a number, so is_number stays
        // false.
        const int trip = sender.cell(row, 0).trimmed().toInt(&is_number);
        // " 3" is odd and gets clWindow, " 4" is even and gets the green colour, and " ---" gets
        // the third colour.
        look.color = !is_number ? 0x00FFFFE1 : trip % 2 ? clWindow : 0x00E8FFE8;
    });
    // The selection sits over a coloured row, so the preview shows the highlight drawn over it.
    grid->selectRow(1);
    return grid;
}

} // namespace

class PreviewTest : public QObject {
    Q_OBJECT

private slots:
    void renders_the_sample_panel() {
        QWidget window;
        window.resize(760, 330);
        // The three columns are laid out with stretch 1, 3 and 1, so the grid panel in the middle
        // takes most of the width.
        auto* columns = new QHBoxLayout(&window);

        auto* packed = container("  Упакованные данные", mctRoundBorder);
        packed->content()->addWidget(new QPlainTextEdit("mctRoundBorder"));
        columns->addWidget(packed, 1);

        auto* unpacked = container("  Распакованные данные", mctRoundBorder);
        unpacked->set_color(clBtnFace);
        unpacked->content()->addWidget(file_grid());
        auto* line = new TMyRectangle;
        line->set_color(clWindowFrame);
        line->set_fixed_height(1);
        unpacked->content()->addWidget(line);
        auto* strip = new QWidget;
        // The strip has no layout: the buttons are placed by setGeometry, and its fixed height of
        // 37 keeps their 28-pixel height plus margins.
        strip->setFixedHeight(37);
        auto* view = new TMyButton("Просмотр файла", strip);
        view->setGeometry(5, 6, 171, 28);
        auto* close = new TMyButton("Закрыть", strip);
        close->set_default(true);
        close->setGeometry(185, 6, 71, 28);
        auto* disabled = new TMyButton("Отмена", strip);
        disabled->setEnabled(false);
        disabled->setGeometry(265, 6, 71, 28);
        unpacked->content()->addWidget(strip);
        columns->addWidget(unpacked, 3);

        auto* simple = container("  Журнал", mctSimple);
        simple->set_caption_type(ctFrame);
        simple->content()->addWidget(new QPlainTextEdit("mctSimple"));
        auto* caption_only = container("  mctRoundCaption", mctRoundCaption);
        caption_only->set_round_rect_radius(3);
        caption_only->content()->addWidget(new QPlainTextEdit("ctShadow"));
        auto* right = new QVBoxLayout;
        right->addWidget(simple);
        right->addWidget(caption_only);
        columns->addLayout(right, 1);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Focus is given after the window is exposed, so the grabbed image shows the focused
        // button.
        view->setFocus();
        const QImage image = window.grab().toImage();
        const QString path = QStringLiteral(TALVEX_BUILD_DIR "/components_preview.png");
        // On failure, the message carries the path that could not be written.
        QVERIFY2(image.save(path), qPrintable(path));
        // The caption band differs from the body under it.
        const QPoint caption = packed->mapTo(&window, QPoint(packed->width() / 2, 3));
        const QPoint body = packed->mapTo(&window, packed->client_area().center());
        // Row 3 lies in the caption band and the client area's centre lies in the body; the two
        // pixels must differ.
        QVERIFY(image.pixel(caption) != image.pixel(body));
    }
};

QTEST_MAIN(PreviewTest)
#include "preview_test.moc"
