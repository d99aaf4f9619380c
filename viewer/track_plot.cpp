#include "viewer/track_plot.h"

#include "viewer/calendar_ticker.h"
#include "viewer/cp1251_text.h"
#include "viewer/scale_ticker.h"

#include <QtConcurrent>

#include <algorithm>
#include <utility>

namespace {

const QColor k_colours[] = {QColor(0, 90, 200),   QColor(200, 30, 30), QColor(0, 140, 60),
                            QColor(150, 60, 180), QColor(220, 120, 0), QColor(0, 150, 160),
                            QColor(120, 80, 40),  QColor(90, 90, 90)};

// The stretch of the index's labels: none to speak of, so that they take no more than they need.
constexpr double k_no_stretch = 1e-6;

QColor colour_of(std::size_t n) {
    return k_colours[n % std::size(k_colours)];
}

// A line across a track at the index key: the track's value axis runs from 0 to 1 along it.
void place_index_line(QCPItemStraightLine* line, double key, bool across) {
    if (across) {
        line->point1->setCoords(key, 0.0);
        line->point2->setCoords(key, 1.0);
    } else {
        line->point1->setCoords(0.0, key);
        line->point2->setCoords(1.0, key);
    }
}

} // namespace

TrackPlot::TrackPlot(const std::shared_ptr<const RealtimeDocument>& document, TrackLayout& layout,
                     QWidget* parent)
    : QCustomPlot(parent), document(*document), layout(layout), shared(document) {
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    setNoAntialiasingOnDrag(true);
    setPlottingHint(QCP::phCacheLabels, true);
    // QCustomPlot queues a drawing of itself as it is made: this plot is drawn once shown, with its
    // curves (the whole file's is made off screen while the newest records' is shown).
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    mReplotQueued = false;
    range = whole_range();
    rebuild();
}

QCPRange TrackPlot::whole_range() const {
    QCPRange all =
        document.size() > 0 ? QCPRange(document.key(0), document.key(document.size() - 1)) : QCPRange();
    if (all.size() <= 0.0)
        all = QCPRange(all.lower - 1.0, all.lower + 1.0); // one record, or none
    return all;
}

QCPAxis* TrackPlot::key_axis(QCPAxisRect* rect) const {
    return rect->axis(across ? QCPAxis::atBottom : QCPAxis::atLeft);
}

TrackPlot::Pyramids TrackPlot::build_pyramids(const RealtimeDocument& document,
                                              const std::vector<std::int32_t>& params, Pyramids extended,
                                              std::int32_t unchanged) {
    std::vector<std::int32_t> made;
    std::vector<MinMaxPyramid*> extending;
    for (const auto param : params) {
        if (const auto found = extended.find(param); found != extended.end())
            extending.push_back(found->second.get());
        else
            made.push_back(param);
    }
    MinMaxPyramid::extend(extending, unchanged);
    auto built = MinMaxPyramid::build(document, made);
    for (std::size_t i = 0; i < made.size(); ++i)
        extended[made[i]] = std::move(built[i]);
    return extended;
}

void TrackPlot::request_pyramids() {
    std::vector<std::int32_t> missing;
    for (const auto& curve : curves) {
        if (pyramids.count(curve.param) == 0)
            missing.push_back(curve.param);
    }
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    if (missing.empty() || missing == building)
        return;
    const auto build = ++generation; // a build under way is dropped
    // Few records held in memory (a long file's newest, a short file) take less time to make into
    // pyramids here than a worker takes to hand them over: the first drawing shows their curves.
    if (!document.reads_on_demand() && document.size() <= k_records_built_here) {
        const std::shared_lock reading(document.access(), std::try_to_lock);
        if (reading.owns_lock()) {
            building.clear();
            auto extended = take_grown(missing);
            for (auto& [param, pyramid] : build_pyramids(document, missing, std::move(extended),
                                                         std::exchange(grown_unchanged, k_all_unchanged)))
                pyramids[param] = std::move(pyramid);
            return;
        }
    }
    building = missing;
    // The watcher belongs to the plot: a result that arrives after the plot is gone goes nowhere.
    auto* watcher = new QFutureWatcher<std::shared_ptr<Pyramids>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, build] {
        watcher->deleteLater();
        take_pyramids(build, std::move(*watcher->result()));
    });
    auto extended = std::make_shared<Pyramids>(take_grown(missing));
    const auto unchanged = std::exchange(grown_unchanged, k_all_unchanged);
    watcher->setFuture(QtConcurrent::run([document = shared.lock(), missing, extended, unchanged] {
        const std::shared_lock reading(document->access());
        return std::make_shared<Pyramids>(
            build_pyramids(*document, missing, std::move(*extended), unchanged));
    }));
}

TrackPlot::Pyramids TrackPlot::take_grown(const std::vector<std::int32_t>& params) {
    Pyramids extended;
    for (const auto param : params) {
        if (const auto found = grown.find(param); found != grown.end())
            extended[param] = std::move(found->second);
    }
    grown.clear(); // of tracks no longer shown: built anew when they are
    return extended;
}

void TrackPlot::take_pyramids(std::uint64_t build, Pyramids built) {
    if (build != generation)
        return; // asked for again meanwhile: the newer build's result counts
    building.clear();
    for (auto& [param, pyramid] : built)
        pyramids[param] = std::move(pyramid);
    refresh_curves();
    emit pyramids_applied();
}

void TrackPlot::rebuild() {
    clearItems();
    clearGraphs();
    plotLayout()->clear();
    rects.clear();
    curves.clear();
    cursor_lines.clear();
    laid_out_in = QRect(); // new tracks: laid out anew before their ticks are made
    auto* margins = new QCPMarginGroup(this);
    const auto key_side = across ? QCPAxis::atBottom : QCPAxis::atLeft;
    const auto value_side = across ? QCPAxis::atLeft : QCPAxis::atTop;
    const bool by_time = document.index_kind() == IndexKind::time;
    // An axis rectangle along the index, its ends lined up with the others'.
    const auto along_index = [&](bool labelled) {
        auto* rect = new QCPAxisRect(this, false);
        rect->setMarginGroup(across ? QCP::msLeft | QCP::msRight : QCP::msTop | QCP::msBottom, margins);
        auto* index_axis = rect->addAxis(key_side);
        index_axis->setRangeReversed(!across);
        index_axis->setRange(range);
        index_axis->setTickLabels(labelled);
        if (by_time)
            index_axis->setTicker(QSharedPointer<QCPAxisTicker>(new CalendarTicker));
        rect->setRangeDrag(across ? Qt::Horizontal : Qt::Vertical);
        rect->setRangeZoom(across ? Qt::Horizontal : Qt::Vertical);
        rect->setRangeDragAxes({index_axis});
        rect->setRangeZoomAxes({index_axis});
        connect(index_axis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), this,
                [this](const QCPRange& new_range) { take_range(new_range); });
        return rect;
    };
    // The index's labels take a column (a row, across) of their own, no wider than they are, so that
    // every track gets the same room.
    index_labels = along_index(true);
    index_labels->setMinimumSize(1, 1);
    if (across) {
        plotLayout()->addElement(layout.track_count(), 0, index_labels);
        plotLayout()->setRowStretchFactor(layout.track_count(), k_no_stretch);
    } else {
        plotLayout()->addElement(0, 0, index_labels);
        plotLayout()->setColumnStretchFactor(0, k_no_stretch);
    }
    std::size_t colour = 0;
    for (std::int32_t t = 0; t < layout.track_count(); ++t) {
        auto* rect = along_index(false);
        if (across)
            plotLayout()->addElement(t, 0, rect);
        else
            plotLayout()->addElement(0, t + 1, rect);
        key_axis(rect)->grid()->setVisible(true);
        for (const auto param : layout.params_of(t)) {
            const QColor pen_colour = colour_of(colour++);
            auto* value_axis = rect->addAxis(value_side);
            const auto& scale = layout.scale(param);
            value_axis->setRange(scale.low, scale.high);
            value_axis->setTicker(QSharedPointer<QCPAxisTicker>(new ScaleTicker(*value_axis)));
            value_axis->setLabel(from_cp1251(document.storage().param(param).key));
            value_axis->setLabelColor(pen_colour);
            value_axis->setBasePen(QPen(pen_colour));
            value_axis->setTickLabelColor(pen_colour);
            value_axis->setTickLabelFont(QFont(font().family(), 7));
            value_axis->setLabelPadding(1);
            value_axis->grid()->setVisible(value_axis == rect->axes(value_side).front());
            auto* graph = addGraph(key_axis(rect), value_axis);
            graph->setPen(QPen(pen_colour, 1.0));
            graph->setAdaptiveSampling(false); // fed already decimated
            curves.push_back({param, graph, rect});
        }
        rects.push_back(rect);
    }

    const QPen remark_pen(QColor(150, 110, 0), 1.0, Qt::DashLine);
    for (const auto& remark : document.storage().remarks()) {
        const double key = by_time ? static_cast<double>(remark.time) : remark.depth;
        for (auto* rect : rects) {
            QCPItemStraightLine* line = nullptr;
            add_index_line(rect, line, key, remark_pen);
        }
        if (rects.empty())
            continue;
        auto* text = new QCPItemText(this);
        text->setClipAxisRect(rects.front());
        text->setClipToAxisRect(true);
        auto* value_axis = rects.front()->axes(value_side).front();
        auto* index_axis = key_axis(rects.front());
        if (across) {
            text->position->setAxes(index_axis, value_axis);
            text->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
            text->position->setCoords(key, 0.05);
        } else {
            text->position->setAxes(value_axis, index_axis);
            text->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
            text->position->setCoords(0.02, key);
        }
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        text->setText(from_cp1251(remark.text));
        text->setColor(remark_pen.color());
    }
    for (auto* rect : rects) {
        cursor_lines.push_back(nullptr);
        add_index_line(rect, cursor_lines.back(), 0.0, QPen(QColor(220, 0, 0), 1.5));
    }
    place_cursor_lines();
    refresh_curves();
}

void TrackPlot::add_index_line(QCPAxisRect* rect, QCPItemStraightLine*& line, double key, const QPen& pen) {
    line = new QCPItemStraightLine(this);
    line->setClipAxisRect(rect);
    line->setPen(pen);
    auto* value_axis = rect->axes(across ? QCPAxis::atLeft : QCPAxis::atTop).front();
    for (auto* point : {line->point1, line->point2}) {
        if (across)
            point->setAxes(key_axis(rect), value_axis);
        else
            point->setAxes(value_axis, key_axis(rect));
    }
    place_index_line(line, key, across);
}

void TrackPlot::place_cursor_lines() {
    const bool shown = cursor >= 0;
    const double key = shown ? document.key(cursor) : 0.0;
    for (auto* line : cursor_lines) {
        line->setVisible(shown);
        place_index_line(line, key, across);
    }
}

void TrackPlot::take_range(const QCPRange& new_range) {
    if (new_range == range)
        return;
    range = new_range;
    for (auto* rect : rects) {
        auto* axis = key_axis(rect);
        if (axis->range() != range) {
            const QSignalBlocker quiet(axis);
            axis->setRange(range);
        }
    }
    if (auto* axis = key_axis(index_labels); axis->range() != range) {
        const QSignalBlocker quiet(axis);
        axis->setRange(range);
    }
    refresh_curves();
}

void TrackPlot::refresh_curves() {
    const int columns = std::max(1, across ? width() : height());
    request_pyramids();
    for (const auto& curve : curves) {
        const auto pyramid = pyramids.find(curve.param);
        if (pyramid == pyramids.end())
            continue; // still being built
        const auto points = pyramid->second->decimate(range.lower, range.upper, columns);
        curve.graph->setData(QVector<double>(points.keys.begin(), points.keys.end()),
                             QVector<double>(points.values.begin(), points.values.end()), true);
    }
    queue_drawing(isVisible());
}

void TrackPlot::queue_drawing(bool shown) {
    // A new plot waits for its first curves, so that its first drawing, the costliest, shows them.
    if (shown && (building.empty() || !pyramids.empty()))
        replot(QCustomPlot::rpQueuedReplot);
}

void TrackPlot::records_added(double newest, std::int32_t unchanged) {
    // Extended by the records added, which are all that is read of the file.
    for (auto& [param, pyramid] : pyramids)
        grown[param] = std::move(pyramid);
    grown_unchanged = std::min(grown_unchanged, unchanged);
    pyramids.clear();
    building.clear(); // a build whose result is not yet taken read the records before these
    const QCPRange was_whole(document.key(0), newest);
    const double grown = document.key(document.size() - 1) - newest;
    QCPRange next = range;
    if (range == was_whole || document.size() < 2)
        next = whole_range();
    else if (range.upper >= newest)
        next = QCPRange(range.lower + grown, range.upper + grown);
    if (next == range)
        refresh_curves();
    else
        take_range(next);
}

void TrackPlot::show_all() {
    take_range(whole_range());
}

void TrackPlot::set_index_range(double from, double to) {
    take_range(QCPRange(from, to));
}

void TrackPlot::set_horizontal(bool horizontal) {
    if (horizontal == across)
        return;
    across = horizontal;
    rebuild();
}

std::int32_t TrackPlot::set_cursor(double key) {
    cursor = document.nearest_position(key);
    place_cursor_lines();
    replot(QCustomPlot::rpQueuedReplot);
    emit cursor_moved(cursor);
    return cursor;
}

void TrackPlot::mousePressEvent(QMouseEvent* event) {
    press_position = event->pos();
    QCustomPlot::mousePressEvent(event);
}

void TrackPlot::mouseReleaseEvent(QMouseEvent* event) {
    QCustomPlot::mouseReleaseEvent(event);
    if ((event->pos() - press_position).manhattanLength() > 3)
        return; // a drag pans
    if (auto* rect = axisRectAt(event->pos()))
        set_cursor(key_axis(rect)->pixelToCoord(across ? event->pos().x() : event->pos().y()));
}

void TrackPlot::showEvent(QShowEvent* event) {
    QCustomPlot::showEvent(event);
    queue_drawing(true);
}

void TrackPlot::updateLayout() {
    // A scale's ticks are made for its track's size as the layout before this one left it: at a new
    // size (the first drawing, a resize) the tracks are laid out once first, so that the ticks made
    // then fit them.
    if (viewport() != laid_out_in) {
        QCustomPlot::updateLayout();
        laid_out_in = viewport();
    }
    QCustomPlot::updateLayout();
}

void TrackPlot::resizeEvent(QResizeEvent*) {
    // Not QCustomPlot's own, which draws every track at once on each resize: the layout resizes a
    // new view a few times before it is first shown, and one drawing at the last size serves.
    setViewport(rect());
    refresh_curves();
}
