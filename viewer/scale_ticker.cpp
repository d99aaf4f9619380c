#include "viewer/scale_ticker.h"

#include <algorithm>
#include <cmath>

namespace {

// The smallest of 1, 2 and 5 times a power of ten that is not below least.
double step_at_least(double least) {
    if (!(least > 0.0) || !std::isfinite(least))
        return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (const double mantissa : {1.0, 2.0, 5.0}) {
        if (mantissa * power >= least)
            return mantissa * power;
    }
    return 10.0 * power;
}

} // namespace

double ScaleTicker::getTickStep(const QCPRange&) {
    return step;
}

void ScaleTicker::generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                           QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels) {
    const QFontMetrics metrics(axis.tickLabelFont());
    const bool along_x = axis.orientation() == Qt::Horizontal;
    // The room a label takes along the axis: its width, or its height on an upright axis.
    const auto extent = [&](const QString& label) {
        return along_x ? metrics.horizontalAdvance(label) : metrics.height();
    };
    const QRect inner = axis.axisRect()->rect();
    const double room = std::max(1, along_x ? inner.width() : inner.height());
    const int gap = metrics.horizontalAdvance(QLatin1Char('0'));
    int widest = std::max(extent(getTickLabel(range.lower, locale, formatChar, precision)),
                          extent(getTickLabel(range.upper, locale, formatChar, precision)));
    // Labels between the ends may be wider ("0.25" between "0" and "1"): measured, and the step
    // widened to them, until the step holds.
    for (int pass = 0; pass < 3; ++pass) {
        step = step_at_least(range.size() * (widest + gap) / room);
        QCPAxisTicker::generate(range, locale, formatChar, precision, ticks, subTicks, tickLabels);
        int made = 0;
        for (const auto& label : tickLabels ? *tickLabels : QVector<QString>())
            made = std::max(made, extent(label));
        if (made <= widest)
            break;
        widest = made;
    }
    if (tickLabels == nullptr)
        return;
    // A label at an end of the scale must not reach into the next track.
    const QRect outer = axis.axisRect()->outerRect();
    QVector<double> kept_ticks;
    QVector<QString> kept_labels;
    for (int i = 0; i < ticks.size(); ++i) {
        const double at = axis.coordToPixel(ticks[i]);
        const double half = extent(tickLabels->at(i)) / 2.0;
        const bool inside = along_x ? at - half >= outer.left() && at + half <= outer.right() + 1
                                    : at - half >= outer.top() && at + half <= outer.bottom() + 1;
        if (range.contains(ticks[i]) && inside) {
            kept_ticks << ticks[i];
            kept_labels << tickLabels->at(i);
        }
    }
    ticks = kept_ticks;
    *tickLabels = kept_labels;
}
