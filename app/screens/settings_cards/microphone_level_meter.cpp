/*
 * Turns blocks of 16-bit audio into the length of a bar. addBlock reduces a block to its peak,
 * maps that to a share of the width and limits how far the bar falls; paintEvent draws from this
 * share alone.
 */
#include "screens/settings_cards/microphone_level_meter.h"

#include "theme/current_theme.h"

#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace mebrix::screens {

namespace {

constexpr double kFloorDb = -60.0;
// How far the bar falls per block (a block is about 100 ms).
constexpr double kFallPerBlock = 0.08;

} // namespace

MicrophoneLevelMeter::MicrophoneLevelMeter(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(10);
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

double MicrophoneLevelMeter::peakDbfs(const QByteArray& pcm16)
{
    int most = 0;
    // Widening to int lets the lowest sample, -32768, have a positive magnitude; an odd last byte
    // is ignored.
    for (qsizetype i = 0; i + 1 < pcm16.size(); i += 2)
        most = std::max(most, std::abs(int(qFromLittleEndian<qint16>(pcm16.constData() + i))));
    // The logarithm of 0 is minus infinity, so silence gets a finite value.
    if (most == 0)
        return -120.0;
    // A peak of 16384 is half of full scale and gives about -6 dBFS.
    return 20.0 * std::log10(double(most) / 32768.0);
}

double MicrophoneLevelMeter::shareOf(double dbfs)
{
    // For example, -15 dBFS gives 45 / 60 = 0.75.
    return std::clamp((dbfs - kFloorDb) / -kFloorDb, 0.0, 1.0);
}

void MicrophoneLevelMeter::addBlock(const QByteArray& pcm16)
{
    m_lastPeak = peakDbfs(pcm16);
    // From 0.75, a silent block lowers the bar to 0.67.
    const double next = std::max(shareOf(m_lastPeak), m_share - kFallPerBlock);
    if (next != m_share) {
        m_share = std::max(0.0, next);
        update();
    }
}

void MicrophoneLevelMeter::clear()
{
    m_share = 0;
    m_lastPeak = -120;
    update();
}

void MicrophoneLevelMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const auto& colors = theme::colors();
    const QRectF track = QRectF(rect()).adjusted(0, 1, 0, -1);
    const qreal radius = track.height() / 2;
    painter.setBrush(theme::mix(colors.surfaceRaised, colors.text, 0.10));
    painter.drawRoundedRect(track, radius, radius);
    if (m_share <= 0 || !isEnabled())
        return;
    // Green while speech is healthy; amber close to clipping.
    const QColor fill = m_share > 0.92 ? colors.warning : colors.success;
    QRectF bar = track;
    // Never narrower than the track is high, so the rounded ends keep their shape at low levels.
    bar.setWidth(std::max(track.height(), track.width() * m_share));
    painter.setBrush(fill);
    painter.drawRoundedRect(bar, radius, radius);
}

} // namespace mebrix::screens
