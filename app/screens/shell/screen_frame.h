#pragma once

#include <QWidget>
#include <functional>

class QFrame;
class QLabel;
class QVBoxLayout;

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

// The frame of an area or detail: an optional back link, the title, an optional subtitle, and a
// content column of at most `maxWidth` pixels, centred. Texts are set by the owner (and again on a
// language change).
class ScreenFrame final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenFrame)
public:
    explicit ScreenFrame(int maxWidth, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    // A back link above the title; an empty label removes it.
    void setBackLink(const QString& label, std::function<void()> action);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    controls::AppButton* backButton() const { return m_back; }
    // Where the owner puts its content (below the title).
    QVBoxLayout* content() const { return m_content; }

private:
    controls::AppButton* m_back;
    QLabel* m_title;
    QLabel* m_subtitle;
    QVBoxLayout* m_content;
};

// A thin rule in the theme's border colour between sections.
QFrame* dividerLine(QWidget* parent);

} // namespace mebrix::screens
