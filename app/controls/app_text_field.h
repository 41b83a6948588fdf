#pragma once

#include <QList>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QHBoxLayout;

namespace mebrix::controls {

// The app's text field: an optional label above (it names the field for assistive technology),
// a hint inside, optional suffix, trailing widgets to the right at the field's height, and an
// error text below in the alert colour. One line gives a line edit; more lines a plain-text edit
// that grows from the minimum to the maximum number of lines.
class AppTextField final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppTextField)
public:
    explicit AppTextField(QWidget* parent = nullptr);

    QString text() const;
    // Replaces the text without reporting a change.
    void setText(const QString& text);

    void setLabel(const QString& label);
    void setHint(const QString& hint);
    // Bullets instead of the characters.
    void setObscured(bool obscured);
    // A short muted text at the field's right end (a unit, a domain), with a tooltip.
    void setSuffix(const QString& suffix, const QString& tooltip = {});
    // Widgets placed right of the field, `gap` apart (the field keeps its own size policy).
    void setTrailing(const QList<QWidget*>& widgets, int gap = 8);
    // None removes it. The field is marked invalid while an error shows.
    void setErrorText(const std::optional<QString>& error);
    std::optional<QString> errorText() const;
    // 1/1 is a single line; anything else a multi-line field.
    void setLines(int minLines, int maxLines);
    // Longer input is cut, without a counter. None: no limit.
    void setMaxLength(std::optional<int> maxLength);
    // Takes the focus when first shown.
    void setFocusOnOpen(bool focus) { m_focusOnOpen = focus; }

    // The editing widget: a QLineEdit for one line, else a QPlainTextEdit.
    QWidget* editor() const;
    QLineEdit* lineEdit() const { return m_line; }
    QPlainTextEdit* textEdit() const { return m_multi; }
    QLabel* labelWidget() const { return m_label; }
    QLabel* errorWidget() const { return m_error; }

Q_SIGNALS:
    // The user changed the text.
    void edited(const QString& text);
    // Enter in a single-line field.
    void submitted(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildEditor();
    void placeSuffix();
    void fitMultiLineHeight();
    void applyMaxLength();

    QLabel* m_label;
    QHBoxLayout* m_row;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_multi = nullptr;
    QLabel* m_suffix;
    QLabel* m_error;
    QList<QWidget*> m_trailing;
    QString m_hint;
    std::optional<int> m_maxLength;
    int m_minLines = 1;
    int m_maxLines = 1;
    bool m_obscured = false;
    bool m_focusOnOpen = false;
    bool m_shownOnce = false;
    bool m_settingText = false;
};

} // namespace mebrix::controls
