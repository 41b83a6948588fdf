#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace mebrix::controls {

class SheetCard;

// How a sheet ended: through its confirming or its cancelling button, or dismissed (a click
// beside the card, Escape, or the window went away).
enum class SheetOutcome { dismissed, cancelled, accepted };

// A window-modal dialog drawn inside the main window: a scrim over the whole window and a card
// in its middle. Nothing beneath can be clicked, tabbed to or reached by shortcut while it is
// open, and no nested event loop runs: callers await runSheet().
class ModalSheet : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModalSheet)
public:
    // `anchor`: any widget of the window the sheet covers (its window becomes the parent).
    explicit ModalSheet(QWidget* anchor, int cardWidth = 440);
    ~ModalSheet() override;

    // Holds the content; give it a layout.
    SheetCard* card() const { return m_card; }
    // The name assistive technology announces for the dialog.
    void setTitle(const QString& title);

    // Whether a click beside the card or Escape dismisses the sheet (default: yes).
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    bool isDismissible() const { return m_dismissible; }
    void setInitialFocus(QWidget* widget) { m_initialFocus = widget; }

    void open();
    // Closes the sheet (once), gives the focus back and deletes the sheet later.
    void finish(SheetOutcome outcome);
    bool isFinished() const { return m_finished; }

    // The sheet on top in `window`, if any.
    static ModalSheet* topSheet(const QWidget* window);

Q_SIGNALS:
    void finished(mebrix::controls::SheetOutcome outcome);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void keepFocusInside(QWidget* now);
    bool isOnTop() const;
    bool blocksShortcut(QObject* receiver) const;

    SheetCard* m_card;
    int m_cardWidth;
    bool m_dismissible = true;
    bool m_finished = false;
    bool m_pressOutside = false;
    QPointer<QWidget> m_initialFocus;
    QPointer<QWidget> m_focusBefore;
    QPointer<QWidget> m_lastFocusInside;
};

// Opens the sheet and waits until it finishes. A sheet destroyed before it finished (say, with its
// window) counts as dismissed, so the awaiting coroutine always resumes.
QCoro::Task<SheetOutcome> runSheet(ModalSheet* sheet);

} // namespace mebrix::controls
