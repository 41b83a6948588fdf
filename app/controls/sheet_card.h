#pragma once

#include <QFrame>

namespace mebrix::controls {

// The raised card of a modal sheet; assistive technology announces it as a dialog named by its
// accessible name (the sheet's title).
class SheetCard final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SheetCard)
public:
    explicit SheetCard(QWidget* parent = nullptr);

    static constexpr int radius = 16;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace mebrix::controls
