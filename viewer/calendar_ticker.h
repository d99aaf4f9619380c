#pragma once

// Tick labels of a time axis in the program's calendar.

#include <qcustomplot.h>

class CalendarTicker : public QCPAxisTicker {
public:
    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels) override;

protected:
    // A step a clock reads well: 1, 2, 5, 10, 15, 30 seconds or minutes, 1 to 12 hours, whole days.
    double getTickStep(const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;

private:
    double span = 0.0;
};
