#pragma once

#include <QVariantAnimation>
#include <QWidget>
#include <optional>

class QLabel;

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

// What the start dialog does with a file handed to it: close with it, or name it as rejected.
struct TakenAudioFile {
    std::optional<QString> accepted;
    std::optional<QString> rejectedName;
    friend bool operator==(const TakenAudioFile&, const TakenAudioFile&) = default;
};

// Of several files only the first counts; a file whose extension cannot be uploaded is named
// (its last path segment, "/" and "\" both separate) instead of taken.
TakenAudioFile takeAudioFile(const QStringList& paths);

// The upload part of the start dialog: heading, drag hint, "Choose file", the supported formats
// and, for a rejected file, its name with the format message. Its border shows a file dragged over
// the dialog.
class UploadDropArea final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadDropArea)
public:
    explicit UploadDropArea(QWidget* parent = nullptr);

    controls::AppButton* chooseButton() const { return m_choose; }
    QLabel* rejectionLabel() const { return m_rejection; }
    void setDragging(bool dragging);
    bool isDragging() const { return m_dragging; }
    void setRejectedName(const std::optional<QString>& name);
    // 0 (idle) to 1 (a file is dragged over the dialog).
    qreal highlight() const { return m_highlight; }

    static constexpr int highlightMs = 120;

Q_SIGNALS:
    void chooseRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    void restyle();

    QLabel* m_icon;
    QLabel* m_heading;
    QLabel* m_hint;
    controls::AppButton* m_choose;
    QLabel* m_formats;
    QLabel* m_rejection;
    std::optional<QString> m_rejectedName;
    bool m_dragging = false;
    qreal m_highlight = 0.0;
    QVariantAnimation m_fade;
};

} // namespace mebrix::screens
