#pragma once

#include <QFrame>

namespace mebrix::screens {

// The calm raised surface every onboarding step puts its content on. `Tone::alert` is the error
// card's look (the alert colour as a wash and an outline).
class OnboardingCard : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingCard)
public:
    enum class Tone { plain, alert };

    explicit OnboardingCard(QWidget* parent = nullptr, Tone tone = Tone::plain);

    Tone tone() const { return m_tone; }
    // Hover feedback for cards that act on a click.
    void setInteractive(bool interactive);

    static constexpr int radius = 14;
    static constexpr int padding = 18;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Tone m_tone;
    bool m_interactive = false;
    bool m_hovered = false;
};

} // namespace mebrix::screens
