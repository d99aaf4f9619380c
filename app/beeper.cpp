#include "app/beeper.h"

#include <QApplication>

#ifdef TALVEX_HAS_MULTIMEDIA
#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#endif

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#ifdef TALVEX_HAS_MULTIMEDIA
namespace {

constexpr int k_sample_rate = 16000;
constexpr int k_double_beeps = 5;
constexpr int k_tone_ms = 50;
constexpr double k_low_hz = 400;
constexpr double k_high_hz = 1000;

void tone(std::vector<std::int16_t>& samples, int sample_rate, double hertz) {
    const int count = sample_rate * k_tone_ms / 1000;
    for (int i = 0; i < count; ++i)
        samples.push_back(
            static_cast<std::int16_t>(12000 * std::sin(2 * std::numbers::pi * hertz * i / sample_rate)));
}

std::vector<std::int16_t> double_beep_samples(int sample_rate) {
    std::vector<std::int16_t> samples;
    for (int beep = 0; beep < k_double_beeps; ++beep) {
        tone(samples, sample_rate, k_low_hz);
        tone(samples, sample_rate, k_high_hz);
    }
    return samples;
}

// Plays the samples and releases the sink and its buffer once they have been played.
bool play(const std::vector<std::int16_t>& samples) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(k_sample_rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return false;
    auto* sink = new QAudioSink(device, format, qApp);
    auto* buffer = new QBuffer(sink);
    buffer->setData(reinterpret_cast<const char*>(samples.data()),
                    static_cast<qsizetype>(samples.size() * sizeof(std::int16_t)));
    buffer->open(QIODevice::ReadOnly);
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
        if (state == QAudio::IdleState || state == QAudio::StoppedState)
            sink->deleteLater();
    });
    sink->start(buffer);
    return sink->error() == QAudio::NoError;
}

} // namespace
#endif

void five_double_beeps() {
#ifdef TALVEX_HAS_MULTIMEDIA
    if (play(double_beep_samples(k_sample_rate)))
        return;
#endif
    QApplication::beep();
}
