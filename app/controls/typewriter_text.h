#pragma once

#include "theme/mebrix_typography.h"

#include <QTextLayout>
#include <QVariantAnimation>
#include <QWidget>

namespace mebrix::controls {

// A wrapped text that can type itself from left to right: 16 ms per character, at most 1400 ms.
// The whole text is laid out from the start and only the typed part is drawn, so nothing moves
// while it types. Without animation (or with reduced motion) it shows in full at once.
class TypewriterText final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TypewriterText)
public:
    explicit TypewriterText(QWidget* parent = nullptr);
    TypewriterText(const QString& text, bool animate, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text, bool animate);
    void setTextStyle(theme::TextStyle style);

    // 0 (nothing typed) to 1 (all shown).
    qreal progress() const { return m_progress; }
    qsizetype visibleLength() const { return visibleLengthAt(m_text.size(), m_progress); }
    bool isTyping() const { return m_typing.state() == QAbstractAnimation::Running; }
    // The running animation (tests move its clock).
    QVariantAnimation& typingAnimation() { return m_typing; }

    static int typingDurationMs(qsizetype length);
    static qsizetype visibleLengthAt(qsizetype length, qreal progress);

    static constexpr int msPerCharacter = 16;
    static constexpr int maxDurationMs = 1400;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void typed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Lays the whole text out at `width`; returns the height it needs.
    qreal layoutText(QTextLayout& layout, int width) const;

    QString m_text;
    theme::TextStyle m_style = theme::TextStyle::BodyMedium;
    qreal m_progress = 1.0;
    QVariantAnimation m_typing;
    QTextLayout m_layout;
    int m_layoutWidth = -1;
};

} // namespace mebrix::controls
