// The viewer's window on the offscreen platform: files of every form the demo's wells hold, the
// cursor readout, a damaged and an unreadable file, and the menu's exports.

#include "export/export_file.h"
#include "library/encoding.h"
#include "realtime/file_storage.h"
#include "realtime/sector_file_append.h"
#include "realtime/sector_file_insert.h"
#include "tests/realtime/sector_bytes.h"
#include "tests/support/drilling_samples.h"
#include "tests/support/single_stream_writer.h"
#include "tests/support/split_writer.h"
#include "tests/support/temp_folder.h"
#include "viewer/file_view.h"
#include "viewer/model/cursor_readout.h"
#include "viewer/model/newest_records.h"
#include "viewer/track_plot.h"
#include "viewer/viewer_window.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QThreadPool>

namespace {

// Every file here times its records from k_start, so tests compare keys with k_start + step *
// index as doubles.
constexpr std::uint32_t k_start = 1796198400; // 1 December 2026 0:00

// Opens the file in the window and waits until it is read.
bool open_and_wait(ViewerWindow& window, const std::string& path) {
    // The spy exists before open_file, so a signal emitted during the call is still caught.
    QSignalSpy opened(&window, &ViewerWindow::file_opened);
    window.open_file(QString::fromStdString(path));
    // False on a 20 s timeout or when the first file_opened carries false as its second argument,
    // the load's success.
    return opened.wait(20000) && opened.front().at(1).toBool();
}

// A time file longer than the viewer reads from its end first: 200,000 records of 8 parameters.
std::string write_long_time_file(const TempFolder& folder) {
    FileStorage storage;
    for (int p = 0; p < 8; ++p)
        storage.add_param({{"", "", ""}, "p" + std::to_string(p), 0.0f, 100.0f});
    // Only parameter 0 is filled, with r % 100; the times run 5 s apart over all 200,000 records.
    storage.reset_records(200'000);
    for (std::int32_t r = 0; r < storage.record_count(); ++r) {
        storage.record(r)->time = k_start + 5 * static_cast<std::uint32_t>(r);
        storage.values(r)[0] = static_cast<float>(r % 100);
    }
    // A text value the newest-records test reads back, showing the partial document carries the
    // file's text values.
    storage.text_values.set("well", "7");
    const auto path = folder / "long.realtim";
    storage.write_file(path);
    return path;
}

QStringList column_texts(const QTableWidget& table, int column) {
    QStringList texts;
    // Every cell of the column is expected to hold an item; an empty cell would be dereferenced.
    for (int r = 0; r < table.rowCount(); ++r)
        texts << table.item(r, column)->text();
    return texts;
}

} // namespace

// Each private slot is one test case; QTEST_MAIN runs them in order on a fresh window each.
class ViewerWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The tab is closed while its file loads: the end of the load touches nothing of it.
    void a_tab_closed_while_its_file_loads_is_left_alone() {
        TempFolder folder;
        write_file(folder / "1.realtim", test_support::drilling_sector_file(
                                             test_support::drilling_records(k_start, 400, 2400.0f, 5)));
        ViewerWindow window;
        auto* tabs = window.findChild<QTabWidget*>();
        QVERIFY(tabs);
        QSignalSpy opened(&window, &ViewerWindow::file_opened);
        window.open_file(QString::fromStdString(folder / "1.realtim"));
        // The tab closes before its load finishes; the second open of the same file must still end
        // with one tab and a view, so the first load's result must not be applied to anything.
        emit tabs->tabCloseRequested(0);
        window.open_file(QString::fromStdString(folder / "1.realtim")); // may take the freed address
        // Both loads report file_opened, the closed one's included.
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 2, 20000);
        QCOMPARE(tabs->count(), 1);
        QVERIFY(window.current_view() != nullptr);
    }

    void shows_the_parameters_of_every_form_of_well_file() {
        TempFolder folder;
        const auto records = test_support::drilling_records(k_start, 400, 2400.0f, 5);
        // Three forms of the same records: a sector file, a single-stream compressed file and
        // split files opened through their ".params" file.
        write_file(folder / "1.realtim", test_support::drilling_sector_file(records));
        test_support::write_single_stream_file(folder / "2.realtim.compr1",
                                               test_support::drilling_columns(records));
        test_support::write_split_files(folder / "3.realdep", test_support::drilling_columns(records));
        QStringList keys;
        for (const auto& param : test_support::drilling_parameters())
            keys << param.key;

        ViewerWindow window;
        for (const auto* name : {"1.realtim", "2.realtim.compr1", "3.realdep.params"}) {
            QVERIFY2(open_and_wait(window, folder / name), name);
            auto* view = window.current_view();
            QVERIFY(view != nullptr);
            const auto* table = view->findChild<QTableWidget*>("paramTable");
            QCOMPARE(column_texts(*table, FileView::c_key), keys);
            // Row 2's count is the 400 records written, whatever form the file takes.
            QCOMPARE(table->item(2, FileView::c_count)->text(), QString("400"));
            QCOMPARE(view->plot().graphCount(), 8);
            QVERIFY(view->findChild<QLabel*>("warningsPanel") == nullptr);
        }
        // Each open adds a tab; none replaces another.
        QCOMPARE(window.tabs()->count(), 3);
    }

    void cursor_reads_out_the_record_it_stands_on() {
        TempFolder folder;
        const auto records = test_support::drilling_records(k_start, 100, 2400.0f, 9);
        write_file(folder / "1.realtim", test_support::drilling_sector_file(records));
        ViewerWindow window;
        window.resize(1200, 800);
        window.show();
        QVERIFY(open_and_wait(window, folder / "1.realtim"));
        auto& plot = window.current_view()->plot();
        const auto& record = records[37];

        // A click on the third track at the pixel of record 37's time.
        plot.replot();
        auto* rect = plot.axisRects().at(2);
        // A little past record 37's time, so the cursor must snap to the nearest record.
        const int y = static_cast<int>(rect->axis(QCPAxis::atLeft)->coordToPixel(record.time + 2.0));
        QTest::mouseClick(&plot, Qt::LeftButton, {}, QPoint(rect->center().x(), y));
        QCOMPARE(plot.cursor_position(), 37);

        const auto text = window.current_view()->readout_text();
        QVERIFY2(text.contains(QString::fromStdString(record_time_text(record.time))), qPrintable(text));
        QVERIFY2(text.contains("HKLD:\n" + QString::fromStdString(value_text(record.values[2]))),
                 qPrintable(text));
        QVERIFY2(text.contains("C1:\n" + QString::fromStdString(value_text(record.values[7]))),
                 qPrintable(text));
        // C2 is row 8 of the table, beyond the first eight parameters that get tracks, and the
        // readout lists only parameters on tracks.
        QVERIFY(!text.contains("C2:")); // not on a track
    }

    void parameters_move_between_tracks_from_the_table() {
        TempFolder folder;
        write_file(folder / "1.realtim",
                   test_support::drilling_sector_file(test_support::drilling_records(k_start, 50, 10.0f, 1)));
        ViewerWindow window;
        QVERIFY(open_and_wait(window, folder / "1.realtim"));
        auto* view = window.current_view();
        auto* table = view->findChild<QTableWidget*>("paramTable");
        // The table counts tracks from 1: "1" is track 0, as params_of(0) confirms below.
        table->item(8, FileView::c_track)->setText("1");        // C2 beside DBTM
        table->item(1, FileView::c_track)->setText("");         // DMEA hidden
        table->item(0, FileView::c_scale_low)->setText("9000"); // above its high: refused
        QCOMPARE(view->plot().graphCount(), 8);
        // DMEA's track empties and goes, leaving seven tracks, and C2 joins track 0, so the graph
        // count stays 8.
        QCOMPARE(view->plot().axisRectCount(), 7 + 1); // the tracks and the index's own place
        QCOMPARE(view->track_layout().params_of(0), (std::vector<std::int32_t>{0, 8}));
        // The refused low reverts to the scale's current low.
        QCOMPARE(table->item(0, FileView::c_scale_low)->text(), QString("0"));
    }

    void remarks_are_marked_on_the_index_in_either_orientation() {
        SectorBytes bytes;
        bytes.params({"a", "b"}).record(k_start, {1.0f, 2.0f}).record(k_start + 60, {3.0f, 4.0f});
        // Written in cp1251; the remarks table must show it decoded.
        bytes.remark(k_start + 30, 12.5f, lib::utf8_to_cp1251("Наращивание"));
        TempFolder folder;
        ViewerWindow window;
        QVERIFY(open_and_wait(window, folder.write("r.realtim", bytes.bytes)));
        auto* view = window.current_view();
        const auto* remarks = view->findChild<QTableWidget*>("remarksTable");
        QCOMPARE(remarks->rowCount(), 1);
        QCOMPARE(remarks->item(0, 2)->text(), QString("Наращивание"));
        // Horizontal puts the index on the bottom axis and the remark's time in the mark's key;
        // upright puts it on the left axis and in the value.
        for (const bool across : {false, true}) {
            window.findChild<QAction*>("actionHorizontal")->setChecked(across);
            auto& plot = view->plot();
            QCOMPARE(plot.horizontal(), across);
            QCOMPARE(plot.axisRect(0)->axis(across ? QCPAxis::atBottom : QCPAxis::atLeft)->range().lower,
                     double(k_start));
            QCPItemText* mark = nullptr;
            for (int i = 0; i < plot.itemCount(); ++i)
                mark = mark ? mark : qobject_cast<QCPItemText*>(plot.item(i));
            QVERIFY(mark != nullptr);
            QCOMPARE(mark->text(), QString("Наращивание"));
            QCOMPARE(across ? mark->position->key() : mark->position->value(), double(k_start + 30));
        }
    }

    // A well of 64 parameters at 1280x800: the index's labels in a place of their own, every track as
    // wide (or high) as the next, and no two scale labels overlapping, within a track or across.
    void tracks_share_their_room_and_scale_labels_never_overlap() {
        FileStorage storage;
        const std::pair<float, float> scales[] = {{0, 5000}, {0, 250},  {0, 30},
                                                  {-1, 1},   {0, 0.5f}, {1, 2.5f}};
        // Six scale ranges cycle over 64 parameters; only p0 gets values, 0 .. 999.
        for (int p = 0; p < 64; ++p)
            storage.add_param(
                {{"", "", ""}, "p" + std::to_string(p), scales[p % 6].first, scales[p % 6].second});
        for (std::uint32_t r = 0; r < 1000; ++r) {
            FileStorageItem fields;
            fields.time = k_start + 10 * r;
            storage.values(storage.add_record(fields))[0] = static_cast<float>(r);
        }
        TempFolder folder;
        storage.write_file(folder / "64.realtim");
        ViewerWindow window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(open_and_wait(window, folder / "64.realtim"));
        for (const bool across : {false, true}) {
            window.findChild<QAction*>("actionHorizontal")->setChecked(across);
            auto& plot = window.current_view()->plot();
            plot.replot(QCustomPlot::rpImmediateRefresh); // laid out at its size, ticks made for it
            plot.replot(QCustomPlot::rpImmediateRefresh);
            std::vector<QCPAxisRect*> tracks;
            // Eight tracks and one rect for the index.
            QCOMPARE(plot.axisRects().size(), 9);
            for (auto* rect : plot.axisRects()) {
                // Only the index's own place, without curves, labels the index.
                QCOMPARE(rect->axis(across ? QCPAxis::atBottom : QCPAxis::atLeft)->tickLabels(),
                         rect->graphs().isEmpty());
                if (!rect->graphs().isEmpty())
                    tracks.push_back(rect);
            }
            QCOMPARE(tracks.size(), std::size_t(8));
            std::vector<QRectF> labels;
            for (auto* track : tracks) {
                const auto room = [&](const QRect& r) { return across ? r.height() : r.width(); };
                // Tracks share the room equally, within a pixel of rounding.
                QVERIFY(std::abs(room(track->rect()) - room(tracks.front()->rect())) <= 1);
                // A track holds several parameter axes on one side, stacked by their offsets, so
                // labels can collide both within a track and with the next track's.
                for (auto* axis : track->axes(across ? QCPAxis::atLeft : QCPAxis::atTop)) {
                    const QFontMetrics metrics(axis->tickLabelFont());
                    const auto ticks = axis->tickVector();
                    const auto texts = axis->tickVectorLabels();
                    QVERIFY(!ticks.isEmpty());
                    for (int i = 0; i < ticks.size(); ++i) {
                        const double at = axis->coordToPixel(ticks[i]);
                        // Along the axis, a label takes its width (its height, upright); across it, a
                        // line for each axis of a track, stacked at the axis's offset.
                        const QPointF outer = track->outerRect().topLeft();
                        // Each label becomes a rectangle one pixel thick across the axis and its
                        // text's extent along it, centred on the tick's pixel.
                        const double length = across ? metrics.height() : metrics.horizontalAdvance(texts[i]);
                        labels.push_back(
                            across ? QRectF(outer.x() + axis->offset(), at - length / 2, 1, length)
                                   : QRectF(at - length / 2, outer.y() + axis->offset(), length, 1));
                    }
                }
            }
            // Labels that touch read as one number ("75100"): two pixels between them at least.
            for (auto& label : labels)
                label = across ? label.adjusted(0, -1, 0, 1) : label.adjusted(-1, 0, 1, 0);
            // Every pair is compared, across tracks as well as within one.
            for (std::size_t a = 0; a < labels.size(); ++a) {
                for (std::size_t b = a + 1; b < labels.size(); ++b) {
                    if (labels[a].intersects(labels[b]))
                        QFAIL(
                            qPrintable(QString("scale labels overlap (%1)").arg(across ? "across" : "down")));
                }
            }
        }
    }

    void long_file_shows_its_newest_records_first_then_the_whole_file() {
        TempFolder folder;
        const auto path = write_long_time_file(folder);
        // Run twice: once leaving the first view's range alone, once moving it before the whole
        // file arrives.
        for (const bool user_moves : {false, true}) {
            ViewerWindow window;
            window.resize(900, 700);
            QSignalSpy newest(&window, &ViewerWindow::newest_shown);
            QSignalSpy whole(&window, &ViewerWindow::file_opened);
            // The whole file takes the tab only with its curves drawn: the plot never goes blank.
            bool drawn_when_shown = false;
            // Runs at file_opened, when the whole-file view has just taken the tab; every graph
            // must already hold data.
            connect(&window, &ViewerWindow::file_opened, this, [&] {
                const auto* view = window.current_view();
                drawn_when_shown = view != nullptr && view->plot().graphCount() > 0;
                for (int g = 0; drawn_when_shown && g < view->plot().graphCount(); ++g)
                    drawn_when_shown = view->plot().graph(g)->dataCount() > 0;
            });
            window.open_file(QString::fromStdString(path));
            QVERIFY(newest.wait(20000));
            // The newest records come first; the whole file is still loading.
            QVERIFY(whole.isEmpty());
            auto* first = window.current_view();
            QVERIFY(first != nullptr);
            // The progress bar belongs only to the partial view.
            QVERIFY(first->findChild<QProgressBar*>("historyProgress") != nullptr);
            const auto& shown = first->document();
            // Part of the file, ending at its last record, 199,999.
            QVERIFY(shown.size() > 10'000 && shown.size() < 200'000);
            QCOMPARE(shown.key(shown.size() - 1), double(k_start + 5 * 199'999));
            QCOMPARE(shown.storage().text_values.value("well"), std::string("7"));
            const QCPRange moved(k_start + 5 * 199'000, k_start + 5 * 199'500);
            if (user_moves)
                first->plot().set_index_range(moved.lower, moved.upper);

            QVERIFY(whole.wait(20000));
            QVERIFY(whole.front().at(1).toBool());
            auto* view = window.current_view();
            // The whole file comes in a new view that replaces the partial one.
            QVERIFY(view != nullptr && view != first);
            QVERIFY(view->findChild<QProgressBar*>("historyProgress") == nullptr);
            QCOMPARE(view->document().size(), 200'000);
            QCOMPARE(view->document().key(0), double(k_start));
            QVERIFY(drawn_when_shown);
            // Widened to the whole file, unless the user had moved away from the newest records.
            QCOMPARE(view->plot().index_range(), user_moves ? moved : view->plot().whole_range());
        }
    }

    void followed_file_shows_what_merges_add_and_a_rewrite_anew() {
        TempFolder folder;
        const auto path = folder / "7.realtim";
        FileStorage well;
        well.add_param({{"", "", ""}, "a", 0.0f, 100.0f});
        // Each new record's key follows the last one's by 5 s, and its value is the count after
        // adding it, so values are 1, 2, 3 ...
        const auto add = [&](int count) {
            for (int i = 0; i < count; ++i) {
                FileStorageItem fields;
                fields.time = k_start + 5 * static_cast<std::uint32_t>(well.record_count());
                well.values(well.add_record(fields))[0] = static_cast<float>(well.record_count());
            }
        };
        add(100);
        well.text_values.set("well", "7");
        well.write_file(path);
        ViewerWindow window;
        window.resize(900, 700);
        QVERIFY(open_and_wait(window, path));
        auto* view = window.current_view();
        view->plot().set_cursor(k_start + 5 * 50);

        // Two merges append in place: the records appear once each, the plot widened to them.
        for (const int count : {30, 300}) {
            // held is the first new record's index, and records_end_after(path, held) where
            // append_records writes them.
            const auto held = well.record_count();
            add(count);
            // A changed text value checks that a merge brings the file's text values in as well as
            // its records.
            well.text_values.set("last", std::to_string(well.record_count()));
            append_records(path, *records_end_after(path, held), well, held);
            QTRY_COMPARE_WITH_TIMEOUT(view->document().size(), well.record_count(), 5000);
            // The view showed the whole file, so it stays widened to the whole, new records
            // included.
            QCOMPARE(view->plot().index_range(), view->plot().whole_range());
            QCOMPARE(view->document().storage().text_values.value("last"),
                     std::to_string(well.record_count()));
        }
        // Appends grow the same view; none replaces it.
        QCOMPARE(window.current_view(), view);
        const auto* counts = view->findChild<QTableWidget*>("paramTable")->item(0, FileView::c_count);
        QCOMPARE(counts->text(), QString::number(well.record_count()));

        // A user looking at an older stretch stays there.
        const QCPRange older(k_start + 5 * 10, k_start + 5 * 60);
        view->plot().set_index_range(older.lower, older.upper);
        const auto held = well.record_count();
        add(5);
        append_records(path, *records_end_after(path, held), well, held);
        QTRY_COMPARE_WITH_TIMEOUT(view->document().size(), well.record_count(), 5000);
        // A range set away from the newest records is kept through a merge.
        QCOMPARE(view->plot().index_range(), older);

        // A new parameter makes the merge rewrite the file: read anew, whole.
        QSignalSpy reread(&window, &ViewerWindow::file_opened);
        well.add_param({{"", "", ""}, "b", 0.0f, 100.0f});
        add(3);
        // A second parameter means a full rewrite; the window reads the file again and reports
        // file_opened.
        well.write_file(path);
        QVERIFY(reread.wait(5000));
        QCOMPARE(window.current_view()->document().size(), well.record_count());
        QCOMPARE(window.current_view()->document().storage().param_count(), 2);
    }

    // A merge puts a late record in among those shown: the view takes it in place, not read anew.
    void followed_file_takes_records_put_in_among_those_held() {
        TempFolder folder;
        const auto path = folder / "7.realtim";
        FileStorage well;
        well.add_param({{"", "", ""}, "a", 0.0f, 1000.0f});
        for (int r = 0; r < 300; ++r) {
            FileStorageItem fields;
            fields.time = k_start + 5 * static_cast<std::uint32_t>(r);
            well.values(well.add_record(fields))[0] = static_cast<float>(r);
        }
        well.write_file(path);
        ViewerWindow window;
        window.resize(900, 700);
        QVERIFY(open_and_wait(window, path));
        auto* view = window.current_view();
        QSignalSpy reread(&window, &ViewerWindow::file_opened);
        QSignalSpy grown(view, &FileView::grown);

        FileStorage late;
        late.add_param(well.param(0));
        FileStorageItem fields;
        // Falls between records 250 and 251.
        fields.time = k_start + 5 * 250 + 2;
        late.values(late.add_record(fields))[0] = 999.0f;
        late.text_values.set("late", "1");
        const std::int32_t arrived[] = {0};
        // The late record goes in at position 251, among the 300 held, not at the end.
        insert_records(path, *record_sectors_of(path, *records_end_after(path, 300)), 1, late, arrived, 251,
                       {});
        QVERIFY(grown.wait(5000));
        QCOMPARE(window.current_view(), view);
        QCOMPARE(reread.count(), 0);
        // Taken in place: records after 250 shift by one, so old record 251 is now at 252.
        QCOMPARE(view->document().size(), 301);
        QCOMPARE(view->document().value(0, 250), 250.0f);
        QCOMPARE(view->document().value(0, 251), 999.0f);
        QCOMPARE(view->document().value(0, 252), 251.0f);
        // Stats and the count in the table take in the inserted value.
        QCOMPARE(view->document().stats()[0].maximum, 999.0f);
        QCOMPARE(view->document().storage().text_values.value("late"), std::string("1"));
        const auto* counts = view->findChild<QTableWidget*>("paramTable")->item(0, FileView::c_count);
        QCOMPARE(counts->text(), QString("301"));
    }

    // A reader on another thread (an export) holds the document's access: appended records wait for
    // it, and go in once it lets go.
    void appended_records_wait_for_a_reader_of_the_document() {
        TempFolder folder;
        const auto path = folder / "7.realtim";
        FileStorage well;
        well.add_param({{"", "", ""}, "a", 0.0f, 100.0f});
        const auto add = [&](int count) {
            for (int i = 0; i < count; ++i) {
                FileStorageItem fields;
                fields.time = k_start + 5 * static_cast<std::uint32_t>(well.record_count());
                well.values(well.add_record(fields))[0] = 1.0f;
            }
        };
        add(100);
        well.text_values.set("well", "7");
        well.write_file(path);
        ViewerWindow window;
        QVERIFY(open_and_wait(window, path));
        auto* view = window.current_view();
        add(20);
        {
            // Holding the document's shared lock stands in for a reader on another thread; the
            // merge must wait until it is released.
            const std::shared_lock reading(view->document().access());
            append_records(path, *records_end_after(path, 100), well, 100);
            QTest::qWait(1500);
            // After 1.5 s under the lock the twenty new records are still not in.
            QCOMPARE(view->document().size(), 100);
        }
        QTRY_COMPARE_WITH_TIMEOUT(view->document().size(), 120, 5000);

        // A share of the document that reads nothing (a tab's, a finished worker's) holds no merge up.
        const auto holder = view->shared_document();
        add(30);
        append_records(path, *records_end_after(path, 120), well, 120);
        QTRY_COMPARE_WITH_TIMEOUT(holder->size(), 150, 5000);
    }

    // The curves' pyramids come from a worker: nothing is drawn before the event loop runs, and a
    // build that read the records before a merge added more is never applied over the newer one.
    void pyramids_are_built_on_a_worker_and_only_the_newest_build_is_applied() {
        TempFolder folder;
        const auto path = folder / "3.realtim";
        FileStorage well;
        well.add_param({{"", "", ""}, "a", 0.0f, 100.0f});
        const auto add = [&](int count) {
            for (int i = 0; i < count; ++i) {
                FileStorageItem fields;
                const auto r = well.record_count();
                fields.time = k_start + 5 * static_cast<std::uint32_t>(r);
                // Values 0 .. 6 with a 99 at each thousandth record: a spike only kept min-max
                // decimation shows.
                well.values(well.add_record(fields))[0] = static_cast<float>(r % 1000 == 999 ? 99 : r % 7);
            }
        };
        add(100);
        well.write_file(path);
        auto document = std::make_shared<RealtimeDocument>(path);
        TrackLayout layout(*document);
        TrackPlot plot(document, layout);
        plot.resize(400, 40); // few columns: the curve is read from the pyramid's blocks
        QCOMPARE(plot.graphCount(), 1);
        // No data before the event loop runs: the pyramid build happens on a worker.
        QCOMPARE(plot.graph(0)->dataCount(), 0);

        // The first build ends while its result waits in the event queue; then a merge adds records.
        QThreadPool::globalInstance()->waitForDone();
        const double newest = document->key(document->size() - 1);
        add(10'000);
        append_records(path, *records_end_after(path, 100), well, 100); // the document reads them there
        // The document reads the 10,000 new records after the first build read the old ones.
        QVERIFY(document->append(well, 100));
        std::vector<std::vector<double>> shown; // the values drawn at each application
        connect(&plot, &TrackPlot::pyramids_applied, this, [&] {
            std::vector<double> values;
            for (const auto& point : *plot.graph(0)->data())
                values.push_back(point.value);
            shown.push_back(values);
        });
        // Tells the plot which key was newest before the merge, starting a build over the larger
        // document.
        plot.records_added(newest);
        QTRY_VERIFY(!shown.empty());
        QThreadPool::globalInstance()->waitForDone();
        // Lets the stale first result and the new one both reach the plot.
        QCoreApplication::processEvents();
        const auto whole = plot.index_range();
        QCOMPARE(whole, plot.whole_range());
        const auto expected = MinMaxPyramid(*document, 0).decimate(whole.lower, whole.upper, plot.height());
        // The spike survives decimation, so the comparison below is not trivial.
        QVERIFY(std::count(expected.values.begin(), expected.values.end(), 99.0) > 0);
        // Exactly one application, with the values of the full document: the older build's result
        // was dropped.
        QCOMPARE(shown, std::vector<std::vector<double>>{expected.values});
    }

    // The newest records of a long file are held in memory and few: their curves are there for the
    // plot's first drawing, not a turn of the event loop after it.
    void newest_records_are_drawn_at_their_first_drawing() {
        TempFolder folder;
        const auto newest = read_newest_records(write_long_time_file(folder));
        // The newest records are in memory, not read from the file on demand.
        QVERIFY(newest != nullptr && !newest->reads_on_demand());
        TrackLayout layout(*newest);
        TrackPlot plot(newest, layout);
        // No event loop has run, yet the plot is drawn and its first graph has points.
        QVERIFY(plot.drawn());
        QVERIFY(plot.graph(0)->dataCount() > 0);
    }

    // A plot off screen (the whole file's, before it takes the tab) is drawn when it is shown, not on
    // every change meanwhile.
    void plot_off_screen_is_drawn_when_shown() {
        TempFolder folder;
        auto document = std::make_shared<RealtimeDocument>(write_long_time_file(folder));
        TrackLayout layout(*document);
        TrackPlot plot(document, layout);
        // Made before the resize, so it sees every replot from here on.
        QSignalSpy drawings(&plot, &QCustomPlot::afterReplot);
        plot.resize(400, 300);
        QTRY_VERIFY(plot.drawn());
        plot.set_index_range(k_start, k_start + 5 * 1000);
        QCoreApplication::processEvents();
        // Neither the build, the resize nor the range change replotted the hidden plot.
        QVERIFY(drawings.isEmpty());
        plot.show();
        // Showing it draws it.
        QVERIFY(drawings.wait(5000));
    }

    // A scale's ticks depend on its track's size: at its first drawing every scale has them, made for
    // the size it is drawn at.
    void scales_have_their_ticks_at_the_first_drawing() {
        TempFolder folder;
        const auto newest = read_newest_records(write_long_time_file(folder));
        QVERIFY(newest != nullptr);
        TrackLayout layout(*newest);
        TrackPlot plot(newest, layout);
        QSignalSpy drawings(&plot, &QCustomPlot::afterReplot);
        plot.resize(900, 600);
        plot.show();
        QVERIFY(drawings.wait(5000));
        for (auto* rect : plot.axisRects()) {
            for (auto* axis : rect->axes(QCPAxis::atTop)) {
                QVERIFY2(!axis->tickVector().isEmpty(), qPrintable(axis->label()));
                // Every tick carries a label.
                QCOMPARE(axis->tickVector().size(), axis->tickVectorLabels().size());
            }
        }
    }

    void damaged_file_shows_its_warnings() {
        SectorBytes bytes;
        // Type-9 sector of four zero bytes placed after the first record; seven more records
        // follow.
        bytes.params({"a"}).record(k_start, {1.0f}).sector(9, std::string(4, '\0'));
        for (std::uint32_t t = 1; t < 8; ++t)
            bytes.record(k_start + t * 10, {2.0f});
        TempFolder folder;
        ViewerWindow window;
        QVERIFY(open_and_wait(window, folder.write("damaged.realtim", bytes.bytes)));
        const auto* panel = window.current_view()->findChild<QLabel*>("warningsPanel");
        QVERIFY(panel != nullptr);
        QVERIFY2(panel->text().contains("Файл был повреждён"), qPrintable(panel->text()));
        // One record before the damage and seven after; the panel also reports the bytes skipped.
        QVERIFY2(panel->text().contains("Прочитано записей: 8, пропущено повреждённых байт: 7"),
                 qPrintable(panel->text()));
        QCOMPARE(window.current_view()->document().size(), 8);
    }

    void unreadable_file_gives_a_clear_message() {
        TempFolder folder;
        ViewerWindow window;
        // A missing file and a file of a few bytes the reader cannot open.
        const auto cases = {folder / "missing.realtim", folder.write("garbage.compr1", "CREGFILE")};
        for (const auto& path : cases) {
            QVERIFY(!open_and_wait(window, path));
            QVERIFY(window.current_view() == nullptr);
            const auto* message = window.tabs()->currentWidget()->findChild<QLabel*>("openError");
            // The message is either a child labelled "openError" or the tab's widget itself.
            const auto* label = message ? message : qobject_cast<QLabel*>(window.tabs()->currentWidget());
            QVERIFY(label != nullptr);
            QVERIFY2(label->text().startsWith("Не удалось открыть файл.") &&
                         label->text().contains(QString::fromStdString(path)),
                     qPrintable(label->text()));
            // With no document open the export is disabled.
            QVERIFY(!window.findChild<QAction*>("actionExportLas")->isEnabled());
        }
    }

    // A well's records stay in its file: the menu's export reads them a block at a time and writes
    // the bytes the exporter writes of the file read whole, block boundaries and all.
    void export_of_a_well_read_on_demand_is_the_exporters() {
        TempFolder folder;
        const auto path = folder / "2.realtim";
        write_file(path, test_support::drilling_sector_file(test_support::drilling_records(
                             k_start, 3 * RealtimeDocument::k_block_records + 7, 100.0f, 3)));
        ViewerWindow window;
        QVERIFY(open_and_wait(window, path));
        QVERIFY(window.current_view()->document().reads_on_demand());
        QString answer;
        // Replaces the file dialog: each export writes to the path held in answer.
        window.choose_file = [&](const QString&, const QString&, bool) { return answer; };
        for (const auto& [action, name, format] :
             {std::tuple{"actionExportCsv", "out.csv", ExportFormat::csv},
              std::tuple{"actionExportLas", "out.las", ExportFormat::las}}) {
            answer = QString::fromStdString(folder / name);
            QSignalSpy exported(&window, &ViewerWindow::exported);
            window.findChild<QAction*>(action)->trigger();
            QVERIFY(exported.wait(20000));
            QVERIFY(exported.front().at(1).toBool());
            ExportRequest request;
            request.format = format;
            const auto whole = folder / (std::string("whole-") + name);
            // The reference: the exporter run on the file read whole, outside the window.
            export_file(open_realtime_file(path), path, request, whole);
            // Over a megabyte, so the comparison covers a real export, not two empty files.
            QVERIFY(read_file(whole).size() > 1'000'000);
            QVERIFY(read_file(folder / name) == read_file(whole));
        }
    }

    void menu_exports_the_file_and_saves_the_plot() {
        TempFolder folder;
        const auto records = test_support::drilling_records(k_start, 30, 100.0f, 3);
        write_file(folder / "1.realtim", test_support::drilling_sector_file(records));
        ViewerWindow window;
        window.resize(900, 700);
        window.show();
        QVERIFY(open_and_wait(window, folder / "1.realtim"));
        QString answer;
        // Replaces the file dialog: saves go to whatever path answer holds when the action fires.
        window.choose_file = [&](const QString&, const QString&, bool) { return answer; };
        QStringList errors;
        // Collects errors instead of showing a message box, so the test can count them.
        window.show_error = [&](const QString& message) { errors << message; };

        for (const auto& [action, name] :
             {std::pair{"actionExportCsv", "out.csv"}, std::pair{"actionExportLas", "out.las"}}) {
            answer = QString::fromStdString(folder / name);
            QSignalSpy exported(&window, &ViewerWindow::exported);
            window.findChild<QAction*>(action)->trigger();
            QVERIFY(exported.wait(20000));
            QVERIFY(exported.front().at(1).toBool());
        }
        // 30 records give 32 CRLF lines: two more lines than records.
        QCOMPARE(QString::fromStdString(read_file(folder / "out.csv")).count("\r\n"), 32);
        QVERIFY(read_file(folder / "out.las").find("\n ROP.") != std::string::npos);

        answer = QString::fromStdString(folder / "plot.png");
        window.findChild<QAction*>("actionSavePng")->trigger();
        // Bytes 1 .. 3 of a PNG file's signature.
        QCOMPARE(read_file(folder / "plot.png").substr(1, 3), std::string("PNG"));
        answer = QString::fromStdString(folder / "plot.svg");
        window.findChild<QAction*>("actionSaveSvg")->trigger();
        QVERIFY(read_file(folder / "plot.svg").find("<svg") != std::string::npos);
        QVERIFY(errors.isEmpty());

        // A folder that does not exist: the export must fail.
        answer = QString::fromStdString(folder / "no/such/folder/out.csv");
        QSignalSpy failed(&window, &ViewerWindow::exported);
        window.findChild<QAction*>("actionExportCsv")->trigger();
        QVERIFY(failed.wait(20000));
        QVERIFY(!failed.front().at(1).toBool());
        // The failure reports exactly one error, naming the path.
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.front().contains("no/such/folder/out.csv"));
    }
};

// Builds the application and runs every slot; the moc include is needed because the Q_OBJECT class
// is declared in this file.
QTEST_MAIN(ViewerWindowTest)
#include "viewer_window_qtest.moc"
