#pragma once

#include <QFrame>
#include <QString>
#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

// The announced features the overview's carousel shows, in its order.
enum class SoonFeature { ask, knowledge, branding, comments, companySignIn, calendar };
inline constexpr SoonFeature kSoonFeatures[] = { SoonFeature::ask, SoonFeature::knowledge,
    SoonFeature::branding, SoonFeature::comments, SoonFeature::companySignIn, SoonFeature::calendar };

struct SoonTileTexts {
    QString title;
    QString text;
    // The tile's own link text, if it has one.
    std::optional<QString> link;
};
// In the active language.
SoonTileTexts soonTileTexts(SoonFeature feature);

// A static mock-up of the feature with sample content in the active language, in a frame
// labelled "Beispiel" / "Example".
class SoonPreview final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SoonPreview)
public:
    explicit SoonPreview(SoonFeature feature, QWidget* parent = nullptr);
    SoonFeature feature() const { return m_feature; }
    QSize sizeHint() const override { return { 320, 200 }; }
    QSize minimumSizeHint() const override { return { 220, 170 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SoonFeature m_feature;
};

// One feature of the carousel: icon and title, the text, a footer, and the preview beside the
// text (at least 620 wide) or below it (narrower, scrolling). Only a tile with an action reacts
// to hover and click; its footer is a link that runs the same action.
class CockpitSoonTile final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CockpitSoonTile)
public:
    CockpitSoonTile(SoonFeature feature, std::function<void()> action, QWidget* parent = nullptr);

    SoonFeature feature() const { return m_feature; }
    bool isClickable() const { return bool(m_action); }
    bool isWide() const { return m_wide; }
    QString title() const;
    QString footerText() const;
    // The link of a clickable tile (null otherwise).
    controls::AppButton* link() const { return m_link; }
    SoonPreview* preview() const { return m_preview; }

    static constexpr int wideFrom = 620;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void retranslate();
    void applyWidth(int width);

    SoonFeature m_feature;
    std::function<void()> m_action;
    bool m_hovered = false;
    bool m_wide = true;
    QBoxLayout* m_body;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_text;
    QLabel* m_footer = nullptr;
    controls::AppButton* m_link = nullptr;
    SoonPreview* m_preview;
};

} // namespace mebrix::screens
