/*
 * Time-axis ticker for QCustomPlot: generate saves the size of the visible range in span before
 * the base class picks the step and asks for labels, so getTickLabel can pass it with each tick to
 * axis_time_text.
 */
#include "viewer/calendar_ticker.h"

#include "viewer/model/cursor_readout.h"

#include <algorithm>
#include <cmath>

void CalendarTicker::generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                              QVector<double>& ticks, QVector<double>* subTicks,
                              QVector<QString>* tickLabels) {
    span = range.size();
    QCPAxisTicker::generate(range, locale, formatChar, precision, ticks, subTicks, tickLabels);
}

double CalendarTicker::getTickStep(const QCPRange& range) {
    static constexpr double k_steps[] = {1,     2,     5,     10,    15,     30,     60,
                                         120,   300,   600,   900,   1800,   3600,   7200,
                                         10800, 21600, 43200, 86400, 172800, 432000, 864000};
    // The step is the first listed value not below the range divided by tickCount, which is never
    // zero. Past 864000 it rounds up to a multiple of that: a wanted step of 2000000 gives
    // 2592000.
    const double wanted = range.size() / std::max(1, tickCount());
    for (const double step : k_steps) {
        if (step >= wanted)
            return step;
    }
    return std::ceil(wanted / 864000.0) * 864000.0;
}

QString CalendarTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    // Ticks outside the unsigned 32-bit range get an empty label, since they cannot be converted.
    if (tick < 0.0 || tick > 4294967295.0)
        return {};
    return QString::fromStdString(axis_time_text(static_cast<std::uint32_t>(tick), span));
}
