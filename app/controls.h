#pragma once

// The controls the windows are built of, named in one place: the containers with a caption bar,
// the line, the buttons and the grid. Each window creates them through these names only, so that
// giving the windows the program's own owner-drawn controls changes this file alone.

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// A panel with a caption bar over its content.
class ContainerPanel : public QFrame {
public:
    ContainerPanel(const QString& caption, QWidget* parent);

    // The layout below the caption bar that takes the panel's content.
    QVBoxLayout* content() const { return body; }

private:
    QVBoxLayout* body;
};

using Container = ContainerPanel;
using Button = QPushButton;
using StringGrid = QTableWidget;

// A plain line of one colour (the frame colour under the file grid).
QFrame* make_line(QWidget* parent);
