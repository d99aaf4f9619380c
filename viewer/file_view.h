#pragma once

// One opened realtime file: the warnings the reader collected (a panel shown only when there are
// any), the tracks with the cursor readout beside them, and below the parameter table (where the
// user puts parameters on tracks and sets their scale), the text values and the remarks.

#include "viewer/model/realtime_document.h"
#include "viewer/model/track_layout.h"

#include <QWidget>

#include <memory>

class QLabel;
class QTableWidget;
class QTableWidgetItem;
class QVBoxLayout;
class SectorFollower;
class TrackPlot;

class FileView : public QWidget {
    Q_OBJECT
public:
    // Columns of the parameter table.
    enum Column {
        c_index,
        c_key,
        c_text1,
        c_text2,
        c_text3,
        c_low,
        c_high,
        c_minimum,
        c_maximum,
        c_count,
        c_track,
        c_scale_low,
        c_scale_high,
        c_columns
    };

    FileView(std::shared_ptr<const RealtimeDocument> document, QWidget* parent = nullptr);

    const RealtimeDocument& document() const { return *held; }
    std::shared_ptr<const RealtimeDocument> shared_document() const { return held; }
    TrackPlot& plot() const { return *tracks; }
    TrackLayout& track_layout() { return layout; }
    // The readout's text as it is shown.
    QString readout_text() const;
    // A thin line over the tracks that says the rest of the file is still being read.
    void show_history_loading();
    // Shows what merges add to the file as they add it; document is this view's, follower follows
    // its file as it was read. A change that is no append asks for the file to be read anew.
    void follow(std::shared_ptr<RealtimeDocument> document, std::shared_ptr<SectorFollower> follower);

    // The follower of the file; null when it is not followed.
    const SectorFollower* file_follower() const { return follower.get(); }

signals:
    void reload_wanted();
    // Records a merge appended are shown.
    void grown();

private:
    // What a look at the file found, on a worker: the records read anew after an insertion.
    struct Look {
        int change = 0; // a SectorFollower::Change
        std::shared_ptr<RealtimeDocument::ChangedRecords> changed;
    };

    void look_at_file();
    void take_change(const Look& look);
    void fill_param_table();
    void param_edited(QTableWidgetItem* item);
    void show_readout(std::int32_t position);

    std::shared_ptr<const RealtimeDocument> held;
    TrackLayout layout;
    TrackPlot* tracks = nullptr;
    QLabel* readout = nullptr;
    QTableWidget* param_table = nullptr;
    QVBoxLayout* column = nullptr;
    bool filling = false;
    std::shared_ptr<RealtimeDocument> followed; // the held document, to add what merges append
    std::shared_ptr<SectorFollower> follower;
    bool looking = false;    // a look at the file is under way
    bool look_again = false; // the file changed meanwhile
    bool reloading = false;
};
