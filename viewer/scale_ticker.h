#pragma once

// Tick labels of a track's scale: as many as fit side by side in the track, on steps a reader takes
// in at a glance (1, 2 or 5 times a power of ten), and none reaching out of the track into its
// neighbour's. A narrow track gets fewer of them, or none.

#include <qcustomplot.h>

class ScaleTicker : public QCPAxisTicker {
public:
    // The ticker of axis, which it measures the room and the labels of.
    explicit ScaleTicker(const QCPAxis& axis) : axis(axis) {}

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels) override;

protected:
    double getTickStep(const QCPRange& range) override;

private:
    const QCPAxis& axis;
    double step = 1.0; // chosen by generate for the labels it makes
};
