// The repaint of the main window's own controls: the file grid of a well with 5,000 files and
// the three captioned containers, each painted whole into an offscreen image. One frame is 16 ms.

#include "components/my_container.h"
#include "components/my_grid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <benchmark/benchmark.h>

namespace {

constexpr int k_files = 5000;

// Fills 5,000 rows. Column 0 holds row / 7, so rows 0 to 6 are trip 0, rows 7 to 13 are trip 1,
// and so on.
void fill_well(TMyGrid& grid) {
    grid.set_top_strings({" № Рейса ", " Имя ", " Примечание "});
    grid.set_alignment(taLeftJustify);
    grid.verticalHeader()->hide();
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setRowCount(k_files);
    for (int row = 0; row < k_files; ++row) {
        grid.set_cell(row, 0, " " + QString::number(row / 7));
        grid.set_cell(row, 1, QString(" file_%1.realtim").arg(row));
        grid.set_cell(row, 2, " рейс");
    }
    // The callback is asked for each cell's look and reads column 0 of its row. Row 10 (" 1") is
    // odd and gets clWindow. Row 3 (" 0") gets the other colour. A non-numeric column 0 gets the
    // third colour.
    grid.set_on_get_draw_params([](const TMyGrid& sender, int, int row, TMyGridCellLook& look) {
        bool is_number = false;
        const int trip = sender.cell(row, 0).trimmed().toInt(&is_number);
        look.color = !is_number ? 0x00FFFFE1 : trip % 2 ? clWindow : 0x00E8FFE8;
    });
    // Leaves one row selected, so the selected look is part of the fill.
    grid.selectRow(3);
}

// Showing the widget first settles its size, and the image is made from that size once. Each
// iteration then renders the whole widget into it.
void paint(benchmark::State& state, QWidget& widget) {
    widget.show();
    QImage image(widget.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        widget.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_GridOfAWell(benchmark::State& state) {
    TMyGrid grid;
    fill_well(grid);
    grid.resize(800, 600);
    // Scrolls to row 2,500, so the painted rows come from the middle of the grid.
    grid.scrollToItem(grid.item(k_files / 2, 0));
    paint(state, grid);
}
BENCHMARK(BM_GridOfAWell)->Unit(benchmark::kMillisecond);

void BM_ThreeContainers(benchmark::State& state) {
    QWidget window;
    window.resize(1200, 800);
    // The layout and the containers become children of window and are destroyed with it.
    auto* layout = new QHBoxLayout(&window);
    for (const char* caption : {"  Упакованные данные", "  Распакованные данные", "  Журнал"}) {
        auto* container = new TMyContainer;
        container->set_caption(QString::fromUtf8(caption));
        container->set_round_rect_radius(1);
        container->set_border_color(clBtnShadow);
        layout->addWidget(container);
    }
    paint(state, window);
}
BENCHMARK(BM_ThreeContainers)->Unit(benchmark::kMillisecond);

// The grid inside its container beside the other two, as the main window holds them.
void BM_MainWindowPanes(benchmark::State& state) {
    QWidget window;
    window.resize(1200, 800);
    auto* layout = new QHBoxLayout(&window);
    auto* packed = new TMyContainer;
    auto* unpacked = new TMyContainer;
    auto* log = new TMyContainer;
    auto* grid = new TMyGrid;
    fill_well(*grid);
    unpacked->content()->addWidget(grid);
    // Stretch factors 1, 3 and 1 give the grid's container roughly three fifths of the 1,200
    // pixels.
    layout->addWidget(packed, 1);
    layout->addWidget(unpacked, 3);
    layout->addWidget(log, 1);
    paint(state, window);
}
BENCHMARK(BM_MainWindowPanes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Falls back to the offscreen platform only when none is set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication must exist before the benchmarks create any widget.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
