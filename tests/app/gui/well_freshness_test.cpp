// The tree of the main window shows how fresh each well's data is, and marks the quiet ones.

#include "app/ini_section.h"
#include "app/main_window.h"
#include "components/colors.h"
#include "library/time_works.h"
#include "realtime/file_storage.h"
#include "tests/app/gui/window_fixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Writes a realtime file with one parameter and a single record stamped `newest`, creating the
// well's folders first; the tests expect the age shown in the tree to follow from this time.
void write_well_file(const std::string& path, std::uint32_t newest) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FileStorage storage;
    storage.add_param({{"", "", ""}, "a", 0.0f, 100.0f});
    FileStorageItem fields;
    fields.time = newest;
    storage.add_record(fields);
    storage.write_file(path);
}

// Searches every level of the tree, because of MatchRecursive, for an item whose column 0 caption
// matches exactly, and returns the first one, or null when none matches.
QTreeWidgetItem* find_item(QTreeWidget& tree, const QString& caption) {
    const auto found = tree.findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

} // namespace

class WellFreshnessTest : public QObject {
    Q_OBJECT

    TempFolder config_home;

private slots:
    // Sets XDG_CONFIG_HOME for the whole test process before any window is made, so lookups under
    // the user's config folder land in this test's own temporary folder.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_home.path())); }

    void quietWellsAreMarkedInTheTreeAndInTheirFileRows() {
        StateFolder state;
        const auto now = lib::local_time_seconds();
        // Fresh is 15 minutes old and Quiet 3 hours old; only Quiet gets marked, so the quiet
        // threshold lies between these two ages.
        write_well_file(state.data("A/Fresh/1.realtim"), now - 15 * 60);
        write_well_file(state.data("A/Quiet/1.realtim"), now - 3 * 3600);
        state.root.write("data/A/Quiet/1.rac");
        TRecMainForm window(state.path());
        window.show();
        QTRY_VERIFY(!window.refreshing()); // the tree is read on a worker thread

        auto* fresh = find_item(*window.Tree, "Скважина Fresh");
        auto* quiet = find_item(*window.Tree, "Скважина Quiet");
        QVERIFY(fresh && quiet);
        // The age column can still be empty when refreshing ends, so this waits for it to fill.
        QTRY_VERIFY(!quiet->text(1).isEmpty());
        QCOMPARE(fresh->text(1), QString("15 мин"));
        QCOMPARE(quiet->text(1), QString("3 ч 00 мин"));
        // The tooltip is the newest record's local time split into fields, written as
        // day.month.year hour:minute:second with zero padding.
        const auto t = lib::split_seconds(now - 3 * 3600);
        QCOMPARE(quiet->toolTip(1), QString::asprintf("%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year,
                                                      t.hour, t.minute, t.second));
        // The same colour value is checked later for each grid row of the quiet well.
        const QColor quiet_colour = to_qcolor(0x00E1E1FF);
        QCOMPARE(quiet->background(0).color(), quiet_colour);
        QCOMPARE(fresh->background(0).style(), Qt::NoBrush);
        // Area items carry no age; only well items do.
        QVERIFY(find_item(*window.Tree, "Площадь A")->text(1).isEmpty());

        // Selecting a well fills the grid with its file rows, and each row of the quiet well is
        // drawn in the quiet colour.
        window.Tree->setCurrentItem(quiet);
        for (int row = 0; row < window.Grid->rowCount(); ++row)
            QCOMPARE(window.GridGetDrawParams(row), TColor{0x00E1E1FF});
        window.Tree->setCurrentItem(fresh);
        QCOMPARE(window.GridGetDrawParams(0), clWindow); // trip 1: the usual colours
    }

    // In a large window the tree's pane is as wide as its items need: every caption and every age is
    // shown whole, those of folded areas too. A narrower width the user sets is kept, also at the
    // next start; a layout without one (of an earlier version) gets the pane widened.
    void theTreePaneShowsEveryItemWholeAndKeepsAWidthTheUserSets() {
        StateFolder state;
        const auto now = lib::local_time_seconds();
        // All three wells are 2 days and 3 hours old, which the tree shows as "2 сут 3 ч"; the
        // long caption sits in a deep, long-named area to test the pane's width.
        for (const char* well : {"Площадь Северо-Восточная/Скважина 1024", "Б/15", "Б/7"})
            write_well_file(state.data(std::string(well) + "/1.realtim"), now - 2 * 86400 - 3 * 3600);
        {
            TRecMainForm window(state.path());
            window.resize(1400, 800);
            window.show();
            QTRY_VERIFY(!window.refreshing());
            auto* far_well = find_item(*window.Tree, "Скважина Скважина 1024");
            QVERIFY(far_well);
            QTRY_VERIFY(!far_well->text(1).isEmpty());
            QCOMPARE(far_well->text(1), QString("2 сут 3 ч"));

            // Expanding every item lets folded areas be measured too, and processing events lets
            // the layout settle before the cells are read.
            window.Tree->expandAll();
            QCoreApplication::processEvents();
            const QFontMetrics metrics(window.Tree->font());
            for (QTreeWidgetItemIterator item(window.Tree); *item; ++item)
                for (int column : {0, 1}) {
                    const QRect cell = window.Tree->visualRect(window.Tree->indexFromItem(*item, column));
                    // Each cell must end inside the viewport and be wider than its text's advance,
                    // so no caption or age is cut off.
                    QVERIFY2(cell.right() < window.Tree->viewport()->width() &&
                                 cell.width() > metrics.horizontalAdvance((*item)->text(column)),
                             qPrintable(QString("%1 [%2] %3 of %4")
                                            .arg((*item)->text(column))
                                            .arg(column)
                                            .arg(cell.right())
                                            .arg(window.Tree->viewport()->width())));
                }

            // The user drags the pane narrower.
            auto* splitter = qobject_cast<QSplitter*>(window.Tree->parentWidget()->parentWidget());
            // The tree sits two widgets below the splitter, and pane 0 is the tree's pane.
            QVERIFY(splitter);
            const int fitted = splitter->sizes()[0];
            // A 60 pixel drag to the left should leave the pane narrower than its fitted width.
            drag_handle(*splitter, -60);
            const int chosen = splitter->sizes()[0];
            QVERIFY(chosen < fitted);
            QVERIFY(window.close());
            // Closing the window saves the chosen width under "Tree->Width" in the RecMainForm
            // section; a missing key reads as 0 and would fail the check.
            QCOMPARE(IniSection::read(state.path() + "talvex2.ini", "RecMainForm").get_int("Tree->Width", 0),
                     chosen);
        }
        // A new window on the same state folder must restore the saved width rather than fit the
        // pane again.
        TRecMainForm window(state.path());
        window.resize(1400, 800);
        window.show();
        QTRY_VERIFY(!window.refreshing());
        QTRY_VERIFY(!find_item(*window.Tree, "Скважина Скважина 1024")->text(1).isEmpty());
        auto* splitter = qobject_cast<QSplitter*>(window.Tree->parentWidget()->parentWidget());
        QCOMPARE(splitter->sizes()[0],
                 IniSection::read(state.path() + "talvex2.ini", "RecMainForm").get_int("Tree->Width", 0));
    }

private:
    // Drags the splitter's handle by dx pixels with the mouse, as a user does.
    static void drag_handle(QSplitter& splitter, int dx) {
        // Handle 1 lies between pane 0 and pane 1; QSplitter never shows handle 0.
        auto* handle = splitter.handle(1);
        const QPoint from = handle->rect().center();
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(handle, &event);
        };
        // Press, move, release: the release carries no held buttons, which ends the drag as a real
        // mouse would.
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, from + QPoint(dx, 0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + QPoint(dx, 0), Qt::NoButton);
    }
};

QTEST_MAIN(WellFreshnessTest)
#include "well_freshness_test.moc"
