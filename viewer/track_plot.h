#pragma once

// The tracks of one realtime file along its index: one axis rectangle per track, all of the same
// width, beside the index's labels in a column of their own; one curve per parameter on its own
// scale, the index running downward as on a log (or across, when horizontal).
// The curves are fed the decimated stretch in view, recomputed on every zoom, pan and resize. A
// click puts the cursor line at the nearest record; remarks are marked on the index. The curves'
// decimation pyramids are built on a worker; a curve shows nothing new until its pyramid arrives.

#include "viewer/model/min_max_pyramid.h"
#include "viewer/model/track_layout.h"

#include <qcustomplot.h>

#include <QFutureWatcher>

#include <limits>
#include <map>
#include <memory>
#include <vector>

class TrackPlot : public QCustomPlot {
    Q_OBJECT
public:
    // The document is read by the worker that builds the pyramids, which holds a share of it and its
    // access shared meanwhile: an owner that changes it in place holds its access alone.
    TrackPlot(const std::shared_ptr<const RealtimeDocument>& document, TrackLayout& layout,
              QWidget* parent = nullptr);

    // Makes the tracks anew after the layout changed, keeping the range in view.
    void rebuild();
    void show_all();
    void set_horizontal(bool horizontal);
    bool horizontal() const { return across; }
    void set_index_range(double from, double to);
    QCPRange index_range() const { return range; }
    // Every record's index; two units wide around a lone record.
    QCPRange whole_range() const;

    // Moves the cursor to the record nearest to key; returns its position (-1 for no records).
    std::int32_t set_cursor(double key);
    std::int32_t cursor_position() const { return cursor; }

    // Draws the records a merge added after the newest, which had the index newest: a view of the
    // whole file widens to take them, a view that showed the newest moves on with them, any other
    // stays where the user put it. The records from position unchanged on were replaced (records put
    // in among them moved them on): drawn anew.
    void records_added(double newest, std::int32_t unchanged = std::numeric_limits<std::int32_t>::max());

    // Whether every curve is drawn from its pyramid, none still being built.
    bool drawn() const { return building.empty(); }

    // Feeds the curves the stretch in view (called by every range change and resize).
    void refresh_curves();

    // The pyramids of the curves that have none yet, in one pass over the records; those in
    // extended, built before records were added, take in the added records alone, and anew those
    // from position unchanged on.
    static std::map<std::int32_t, std::unique_ptr<MinMaxPyramid>>
    build_pyramids(const RealtimeDocument& document, const std::vector<std::int32_t>& params,
                   std::map<std::int32_t, std::unique_ptr<MinMaxPyramid>> extended, std::int32_t unchanged);

signals:
    void cursor_moved(std::int32_t position);
    // The pyramids a worker built were taken and the curves fed from them.
    void pyramids_applied();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateLayout() override;

private:
    struct Curve {
        std::int32_t param;
        QCPGraph* graph;
        QCPAxisRect* rect;
    };

    using Pyramids = std::map<std::int32_t, std::unique_ptr<MinMaxPyramid>>;

    static constexpr std::int32_t k_all_unchanged = std::numeric_limits<std::int32_t>::max();
    // Records held in memory up to which the pyramids are built on the UI thread (a few milliseconds).
    static constexpr std::int32_t k_records_built_here = 1 << 16;

    // Asks a worker for the pyramids of the curves that have none, unless one builds them already.
    void request_pyramids();
    // The pyramids built before a merge added records, of params, to be extended by those alone.
    Pyramids take_grown(const std::vector<std::int32_t>& params);
    void take_pyramids(std::uint64_t build, Pyramids built);
    // Draws the plot at the next turn of the event loop when it is shown: one off screen is drawn as
    // it is shown, not on every change meanwhile.
    void queue_drawing(bool shown);
    QCPAxis* key_axis(QCPAxisRect* rect) const;
    void add_index_line(QCPAxisRect* rect, QCPItemStraightLine*& line, double key, const QPen& pen);
    void place_cursor_lines();
    void take_range(const QCPRange& new_range);

    const RealtimeDocument& document;
    TrackLayout& layout;
    bool across = false;
    QCPRange range;
    std::int32_t cursor = -1;
    QPoint press_position;
    std::weak_ptr<const RealtimeDocument> shared; // the plot holds no share, only a running build
    Pyramids pyramids;
    Pyramids grown; // built before a merge added records: the next build extends them by those alone
    std::int32_t grown_unchanged = k_all_unchanged; // records grown holds still
    std::uint64_t generation = 0;                   // of the newest build asked for; older ones are dropped
    std::vector<std::int32_t> building;             // the params of the newest build while it runs
    QCPAxisRect* index_labels = nullptr;            // the index axis with its labels, beside the tracks
    std::vector<QCPAxisRect*> rects;                // the tracks
    QRect laid_out_in;                              // the viewport the tracks were last laid out in
    std::vector<Curve> curves;
    std::vector<QCPItemStraightLine*> cursor_lines;
};
