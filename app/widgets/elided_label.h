#pragma once

#include <QLabel>

namespace mebrix::widgets {

// A one-line label that ends in "…" when it does not fit; the full text stays its accessible name.
class ElidedLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_full; }
    // Whether an elided text shows the full text as tooltip (on by default).
    void setFullTextTip(bool on);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    QString m_full;
    bool m_tip = true;
};

} // namespace mebrix::widgets
