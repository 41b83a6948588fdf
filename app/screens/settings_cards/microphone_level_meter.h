#pragma once

#include <QByteArray>
#include <QWidget>

namespace mebrix::screens {

// A thin horizontal bar showing how loud the microphone is: the peak of the latest audio on a
// decibel scale from -60 dBFS (empty) to 0 dBFS (full). It only draws; it keeps no audio.
class MicrophoneLevelMeter final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicrophoneLevelMeter)
public:
    explicit MicrophoneLevelMeter(QWidget* parent = nullptr);

    // The peak of a block of little-endian signed 16-bit samples in dBFS (-inf dB as -120).
    static double peakDbfs(const QByteArray& pcm16);
    // -60..0 dBFS as 0..1.
    static double shareOf(double dbfs);

    // Takes the block's peak; the bar rises at once and falls back slowly.
    void addBlock(const QByteArray& pcm16);
    void clear();
    // 0..1, what the bar shows now.
    double share() const { return m_share; }
    double lastPeakDbfs() const { return m_lastPeak; }

    QSize sizeHint() const override { return { 240, 10 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_share = 0;
    double m_lastPeak = -120;
};

} // namespace mebrix::screens
