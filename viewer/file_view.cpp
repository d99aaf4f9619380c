/*
 * Builds the widget for one opened document: an optional warnings panel, the track plot with the
 * cursor readout beside it, and tabs for the parameter table, the text values and the remarks.
 * Edits to the track and scale columns of the parameter table go into the TrackLayout, then the
 * table is refilled and the plot rebuilt. After follow, file-system notices (and a one-second
 * timer on file systems that report no changes) call look_at_file. It asks the SectorFollower on a
 * worker thread what changed, and take_change applies an append or insertion on the UI thread or
 * emits reload_wanted. The looking, look_again and reloading flags keep looks from overlapping and
 * stop them once a reload is asked for.
 */
#include "viewer/file_view.h"

#include "library/unreported_file_systems.h"

#include "viewer/cp1251_text.h"
#include "viewer/model/cursor_readout.h"
#include "viewer/model/sector_follower.h"
#include "viewer/track_plot.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Clears the editable flag from the item's default flags, so the user cannot change the cell.
QTableWidgetItem* fixed_item(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// One row per entry of rows. A row with fewer strings than headers leaves the missing cells empty,
// because QStringList::value returns an empty string past its end; extra strings are not shown.
QTableWidget* table(const QStringList& headers, const std::vector<QStringList>& rows, const QString& name) {
    auto* widget = new QTableWidget(static_cast<int>(rows.size()), static_cast<int>(headers.size()));
    widget->setObjectName(name);
    widget->setHorizontalHeaderLabels(headers);
    widget->verticalHeader()->setVisible(false);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < headers.size(); ++c)
            widget->setItem(r, c, fixed_item(rows[static_cast<std::size_t>(r)].value(c)));
    }
    widget->horizontalHeader()->setStretchLastSection(true);
    widget->resizeColumnsToContents();
    return widget;
}

} // namespace

// layout is built from *held, so held must stay declared before layout in the class: members are
// initialised in declaration order, not in the order written here.
FileView::FileView(std::shared_ptr<const RealtimeDocument> document, QWidget* parent)
    : QWidget(parent), held(std::move(document)), layout(*held) {
    column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);

    // The panel exists only when the reader reported something; otherwise the column starts with
    // the tracks.
    if (!held->warnings().empty()) {
        QStringList lines;
        for (const auto& warning : held->warnings())
            lines << QString::fromStdString(warning);
        auto* warnings = new QLabel("Предупреждения при чтении файла:\n" + lines.join('\n'));
        warnings->setObjectName("warningsPanel");
        warnings->setWordWrap(true);
        warnings->setStyleSheet("QLabel { background: #fff1c4; border: 1px solid #d9a400; padding: 4px; }");
        column->addWidget(warnings);
    }

    auto* split = new QSplitter(Qt::Vertical);
    auto* top = new QWidget;
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    // The plot gets the shared document and this view's layout, so what is set in the parameter
    // table is what it draws after rebuild.
    tracks = new TrackPlot(held, layout);
    tracks->setObjectName("trackPlot");
    readout = new QLabel;
    readout->setObjectName("cursorReadout");
    readout->setTextFormat(Qt::RichText);
    readout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    readout->setMinimumWidth(220);
    readout->setText("Щелчок по дорожкам ставит курсор");
    row->addWidget(tracks, 1);
    row->addWidget(readout);
    split->addWidget(top);

    auto* tabs = new QTabWidget;
    // Starts with no rows; fill_param_table sets one row per parameter.
    param_table = new QTableWidget(0, c_columns);
    param_table->setObjectName("paramTable");
    param_table->setHorizontalHeaderLabels({"№", "Ключ", "Текст 1", "Текст 2", "Текст 3", "Низ", "Верх",
                                            "Минимум", "Максимум", "Записей", "Дорожка", "Шкала от",
                                            "Шкала до"});
    param_table->verticalHeader()->setVisible(false);
    // Filled before itemChanged is connected below, so the first fill never reaches param_edited.
    fill_param_table();
    tabs->addTab(param_table, "Параметры");

    const auto& storage = held->storage();
    std::vector<QStringList> text_rows;
    // Each value is looked up by the name at the same index, giving one row per text value.
    for (std::int32_t i = 0; i < storage.text_values.count(); ++i)
        text_rows.push_back({from_cp1251(storage.text_values.name(i)),
                             from_cp1251(storage.text_values.value(storage.text_values.name(i)))});
    tabs->addTab(table({"Имя", "Значение"}, text_rows, "textValuesTable"), "Текстовые значения");
    std::vector<QStringList> remark_rows;
    for (const auto& remark : storage.remarks())
        remark_rows.push_back({QString::fromStdString(record_time_text(remark.time)),
                               QString::fromStdString(value_text(remark.depth)), from_cp1251(remark.text)});
    tabs->addTab(table({"Время", "Глубина, м", "Примечание"}, remark_rows, "remarksTable"), "Примечания");
    split->addWidget(tabs);
    // When the window is resized, the spare height is shared 3:1 between the tracks and the tabs.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setSizes({3000, 1000}); // the tracks take most of the height
    column->addWidget(split, 1);

    connect(tracks, &TrackPlot::cursor_moved, this, &FileView::show_readout);
    connect(param_table, &QTableWidget::itemChanged, this, &FileView::param_edited);
}

// Rebuilds every row from the storage, the reading statistics and the layout. filling stays true
// throughout, so the itemChanged signals raised by setItem are ignored by param_edited.
void FileView::fill_param_table() {
    filling = true;
    const auto& storage = held->storage();
    param_table->setRowCount(storage.param_count());
    for (std::int32_t p = 0; p < storage.param_count(); ++p) {
        const auto& param = storage.param(p);
        // Statistics are indexed by parameter number, so stats() must hold one entry per
        // parameter.
        const auto& stats = held->stats()[static_cast<std::size_t>(p)];
        const auto number = [](double value) { return QString::fromStdString(value_text(value)); };
        const auto track = layout.track_of(p);
        // Minimum and maximum stay empty when no record held a value (count 0). Tracks are shown
        // from 1, so track index 0 appears as "1", and a hidden parameter gets an empty cell.
        const QString cells[c_columns] = {QString::number(p + 1),
                                          from_cp1251(param.key),
                                          from_cp1251(param.texts[0]),
                                          from_cp1251(param.texts[1]),
                                          from_cp1251(param.texts[2]),
                                          number(param.low),
                                          number(param.high),
                                          stats.count ? number(stats.minimum) : "",
                                          stats.count ? number(stats.maximum) : "",
                                          QString::number(stats.count),
                                          track == TrackLayout::k_hidden ? "" : QString::number(track + 1),
                                          number(layout.scale(p).low),
                                          number(layout.scale(p).high)};
        for (int c = 0; c < c_columns; ++c) {
            // Only the track and the two scale cells accept edits; the rest are fixed items.
            const bool editable = c == c_track || c == c_scale_low || c == c_scale_high;
            param_table->setItem(p, c, editable ? new QTableWidgetItem(cells[c]) : fixed_item(cells[c]));
        }
    }
    param_table->resizeColumnsToContents();
    filling = false;
}

// The row is the parameter number, because fill_param_table writes parameters in order.
void FileView::param_edited(QTableWidgetItem* item) {
    if (filling)
        return;
    const auto param = item->row();
    bool number = false;
    if (item->column() == c_track) {
        // Tracks count from 1; an empty cell or 0 hides the parameter; anything else is refused.
        const bool empty = item->text().trimmed().isEmpty();
        // "3" gives track index 2, "0", a negative number or an empty cell hides the parameter,
        // and text that is not a number leaves the layout as it was. A number above the track
        // count is cut to track_count(): with 4 tracks, "9" gives min(8, 4) = 4.
        const int track = empty ? 0 : item->text().toInt(&number);
        if (empty || number)
            layout.assign(param,
                          track <= 0 ? TrackLayout::k_hidden : std::min(track - 1, layout.track_count()));
    } else if (item->column() == c_scale_low || item->column() == c_scale_high) {
        // Starts from the current scale, so only the edited end changes; a non-number never
        // reaches set_scale.
        Scale scale = layout.scale(param);
        const double value = item->text().toDouble(&number);
        (item->column() == c_scale_low ? scale.low : scale.high) = value;
        if (number)
            layout.set_scale(param, scale);
    }
    fill_param_table(); // shows what was taken: a refused edit springs back
    // The readout is redrawn at the same position because the set of shown parameters may have
    // changed.
    tracks->rebuild();
    show_readout(tracks->cursor_position());
}

// An empty result (a position outside the records) leaves the previous text in place.
void FileView::show_readout(std::int32_t position) {
    const auto lines = cursor_readout(*held, position, layout.shown());
    if (lines.empty())
        return;
    QString html = "<table>";
    for (const auto& line : lines) {
        // Labels and values are escaped because the label shows rich text and parameter keys come
        // from the file.
        html += "<tr><td>" + QString::fromStdString(line.label).toHtmlEscaped() + ":</td><td><b>" +
                QString::fromStdString(line.value).toHtmlEscaped() + "</b></td></tr>";
    }
    readout->setText(html + "</table>");
}

// Strips the table markup written by show_readout by letting QTextDocument parse it back to plain
// text.
QString FileView::readout_text() const {
    QTextDocument text;
    text.setHtml(readout->text());
    return text.toPlainText();
}

void FileView::show_history_loading() {
    auto* history = new QProgressBar;
    history->setObjectName("historyProgress");
    history->setRange(0, 0); // runs until the whole file is in
    history->setTextVisible(false);
    history->setFixedHeight(4);
    history->setToolTip("Показаны последние записи; остальная часть файла читается");
    // Inserted at index 0, so it sits above the warnings panel and the tracks.
    column->insertWidget(0, history);
}

// followed must be the same document as held; held is read-only, and followed is the handle that
// changes are added through.
void FileView::follow(std::shared_ptr<RealtimeDocument> document,
                      std::shared_ptr<SectorFollower> file_follower) {
    followed = std::move(document);
    follower = std::move(file_follower);
    const auto path = QString::fromStdString(held->path());
    const auto folder = QFileInfo(path).absolutePath();
    // An append changes the file, a rewrite puts another in its place: both are heard of.
    auto* watcher = new QFileSystemWatcher(this);
    watcher->addPath(folder);
    watcher->addPath(path);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, &FileView::look_at_file);
    connect(watcher, &QFileSystemWatcher::fileChanged, this, &FileView::look_at_file);
    // Network and user-space file systems never hear of changes made elsewhere: looked at on a timer.
    if (lib::unreported_file_system_of(folder.toStdString())) {
        auto* clock = new QTimer(this);
        connect(clock, &QTimer::timeout, this, &FileView::look_at_file);
        // Checks the file every 1000 ms in addition to any notices the watcher does get.
        clock->start(1000);
    }
    look_at_file(); // a merge while the file was read and drawn is shown at once
}

// After a reload has been asked for, nothing more is looked at. A notice during a running look
// only sets look_again, and take_change starts one more look when it ends, so changes are not lost
// and looks never overlap.
void FileView::look_at_file() {
    if (reloading)
        return;
    if (looking) {
        look_again = true;
        return;
    }
    looking = true;
    auto* watcher = new QFutureWatcher<Look>(this);
    // Runs on the UI thread, because the receiver is this. looking is cleared before take_change,
    // which may set it again to retry.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        looking = false;
        take_change(watcher->result());
    });
    // The lambda captures copies of the shared pointers, so the worker keeps the follower and
    // document alive on its own.
    watcher->setFuture(QtConcurrent::run([follower = follower, document = followed] {
        Look look{static_cast<int>(follower->look()), nullptr};
        if (look.change == static_cast<int>(SectorFollower::Change::inserted)) {
            // Only this look reads the document's summary meanwhile: it changes on the UI thread, in
            // take_change, after the look.
            try {
                // A throw or a null result both end as a rewrite, so the whole file is read anew.
                look.changed = document->read_changed(follower->record_count());
            } catch (const std::exception&) {
                // Changed again meanwhile: read whole.
            }
            if (!look.changed)
                look.change = static_cast<int>(SectorFollower::Change::rewritten);
        }
        return look;
    }));
}

// Runs on the UI thread with the result of one look.
void FileView::take_change(const Look& look) {
    using Change = SectorFollower::Change;
    const auto was = static_cast<Change>(look.change);
    std::unique_lock adding(followed->access(), std::defer_lock);
    // Growth and insertion change the document and need its access lock. If another reader holds
    // it, the same look is retried after 500 ms, and looking stays true so notices meanwhile only
    // set look_again.
    if ((was == Change::grown || was == Change::inserted) && !adding.try_lock()) {
        // An export or a build of the plot's pyramids reads the document meanwhile: the new
        // records wait for it to end.
        looking = true;
        QTimer::singleShot(500, this, [this, look] {
            looking = false;
            take_change(look);
        });
        return;
    }
    // This local shadows the member: it is the record count before the change, and newest is the
    // key of the last old record (0.0 for an empty document).
    const auto held = followed->size();
    const double newest = held > 0 ? followed->key(held - 1) : 0.0;
    // For growth every old record stays. A failed append or an insertion that take_changed could
    // not take clears it and leads to a reload.
    std::optional<std::int32_t> unchanged = held;
    if (was == Change::grown && !followed->append(follower->reader(), follower->first_new()))
        unchanged.reset();
    else if (was == Change::inserted)
        unchanged = followed->take_changed(std::move(*look.changed), follower->reader());
    // reloading is set so that no further look starts; the lock, if taken, is released when adding
    // goes out of scope.
    if (was == Change::rewritten || !unchanged) {
        reloading = true;
        emit reload_wanted();
        return;
    }
    if (was == Change::grown || was == Change::inserted) {
        // After growth from 100 to 120 records, records_added gets 100. After an insertion that
        // kept the first 80 of 100, it gets 80 even if the size stayed the same.
        if (followed->size() > held || *unchanged < held) // else only the texts changed
            tracks->records_added(newest, *unchanged);
        // Refilled because the record counts and minima or maxima of the parameters changed.
        fill_param_table();
        emit grown();
    }
    // Starts the look that was held back while this one ran.
    if (look_again) {
        look_again = false;
        look_at_file();
    }
}
