// The tree of the main window shows how fresh each well's data is, and marks the quiet ones.

#include "app/main_window.h"
#include "components/colors.h"
#include "library/time_works.h"
#include "realtime/file_storage.h"
#include "tests/app/gui/window_fixture.h"

#include <QTest>
#include <QTreeWidget>

namespace {

void write_well_file(const std::string& path, std::uint32_t newest) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FileStorage storage;
    storage.add_param({{"", "", ""}, "a", 0.0f, 100.0f});
    FileStorageItem fields;
    fields.time = newest;
    storage.add_record(fields);
    storage.write_file(path);
}

QTreeWidgetItem* find_item(QTreeWidget& tree, const QString& caption) {
    const auto found = tree.findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

} // namespace

class WellFreshnessTest : public QObject {
    Q_OBJECT

    TempFolder config_home;

private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_home.path())); }

    void quietWellsAreMarkedInTheTreeAndInTheirFileRows() {
        StateFolder state;
        const auto now = lib::local_time_seconds();
        write_well_file(state.data("A/Fresh/1.realtim"), now - 15 * 60);
        write_well_file(state.data("A/Quiet/1.realtim"), now - 3 * 3600);
        state.root.write("data/A/Quiet/1.rac");
        TRecMainForm window(state.path());
        window.show();
        QTRY_VERIFY(!window.refreshing()); // the tree is read on a worker thread

        auto* fresh = find_item(*window.Tree, "Скважина Fresh");
        auto* quiet = find_item(*window.Tree, "Скважина Quiet");
        QVERIFY(fresh && quiet);
        QTRY_VERIFY(!quiet->text(1).isEmpty());
        QVERIFY(fresh->text(1).endsWith(", 15 мин назад"));
        QVERIFY(quiet->text(1).endsWith(", 3 ч 00 мин назад"));
        const QColor quiet_colour = to_qcolor(0x00E1E1FF);
        QCOMPARE(quiet->background(0).color(), quiet_colour);
        QCOMPARE(fresh->background(0).style(), Qt::NoBrush);
        QVERIFY(find_item(*window.Tree, "Площадь A")->text(1).isEmpty());

        window.Tree->setCurrentItem(quiet);
        for (int row = 0; row < window.Grid->rowCount(); ++row)
            QCOMPARE(window.GridGetDrawParams(row), TColor{0x00E1E1FF});
        window.Tree->setCurrentItem(fresh);
        QCOMPARE(window.GridGetDrawParams(0), clWindow); // trip 1: the usual colours
    }
};

QTEST_MAIN(WellFreshnessTest)
#include "well_freshness_test.moc"
