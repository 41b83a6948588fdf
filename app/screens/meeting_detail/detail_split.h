#pragma once

#include <QWidget>
#include <functional>

namespace mebrix::screens {

// The handle between summary and transcript: drag it, or focus it and use the arrow keys
// (Home and End jump to the limits). Tells the split while it moves and when it was let go.
class SplitHandle final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplitHandle)
public:
    explicit SplitHandle(QWidget* parent = nullptr);
    bool isDragging() const { return m_dragging; }

Q_SIGNALS:
    void moved(int dx);
    void stepped(double delta); // keyboard: a change of the share
    void jumped(bool toEnd);
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void retranslate();
    bool m_dragging = false;
    bool m_hover = false;
    int m_lastX = 0;
};

// Summary and transcript: side by side from 900 pixels on, the summary taking the stored share of
// (width − 12) with the handle between them; narrower, the summary above the transcript.
class DetailSplit final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DetailSplit)
public:
    static constexpr int wideFrom = 900;
    static constexpr int handleWidth = 12;
    static constexpr int stackedGap = 24;
    static constexpr double minShare = 0.25;
    static constexpr double maxShare = 0.75;

    // `store` is called with the share when a drag (or a key step) ends.
    DetailSplit(QWidget* summary, QWidget* transcript, double share, std::function<void(double)> store,
        QWidget* parent = nullptr);

    bool isWide() const { return width() >= wideFrom; }
    double share() const { return m_share; }
    void setShare(double share);
    SplitHandle* handle() const { return m_handle; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QWidget* m_summary;
    QWidget* m_transcript;
    SplitHandle* m_handle;
    double m_share;
    std::function<void(double)> m_store;
};

} // namespace mebrix::screens
