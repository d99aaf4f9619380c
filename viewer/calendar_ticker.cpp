#include "viewer/calendar_ticker.h"

#include "viewer/model/cursor_readout.h"

void CalendarTicker::generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                              QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels) {
    span = range.size();
    QCPAxisTicker::generate(range, locale, formatChar, precision, ticks, subTicks, tickLabels);
}

QString CalendarTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    if (tick < 0.0 || tick > 4294967295.0)
        return {};
    return QString::fromStdString(axis_time_text(static_cast<std::uint32_t>(tick), span));
}
