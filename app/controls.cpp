#include "app/controls.h"

ContainerPanel::ContainerPanel(const QString& caption, QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setForegroundRole(QPalette::Mid); // the border takes the button-shadow colour
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto* bar = new QLabel(caption, this);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Button);
    bar->setForegroundRole(QPalette::ButtonText);
    bar->setContentsMargins(0, 3, 0, 3);
    QFont bold = bar->font();
    bold.setBold(true);
    bar->setFont(bold);
    layout->addWidget(bar);
    body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    layout->addLayout(body, 1);
}

QFrame* make_line(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    line->setBackgroundRole(QPalette::WindowText); // the window-frame colour
    return line;
}
