/*
 * Builds a text field around one of two editors, a line edit or a plain-text edit, and swaps them
 * when the allowed number of lines calls for the other kind. The label, suffix, error and trailing
 * widgets outlive such a swap, and buildEditor carries text, focus, error and limits across.
 * Setters write to the current editor and keep what the next one needs in members or labels.
 * Resize events of the editor come back through eventFilter, which keeps the suffix and the
 * trailing widgets in line with it.
 */
#include "controls/app_text_field.h"

#include "theme/mebrix_typography.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>

namespace mebrix::controls {

using theme::MebrixTypography;
using theme::TextStyle;

AppTextField::AppTextField(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_row(new QHBoxLayout)
    , m_suffix(new QLabel)
    , m_error(new QLabel(this))
{
    m_label->setFont(MebrixTypography::font(TextStyle::LabelLarge));
    m_label->setTextFormat(Qt::PlainText);
    m_label->hide();
    m_suffix->setProperty("muted", true);
    m_suffix->setTextFormat(Qt::PlainText);
    m_suffix->hide();
    m_error->setProperty("role", QStringLiteral("error"));
    m_error->setFont(MebrixTypography::font(TextStyle::BodySmall));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->hide();

    // As tall as its parts, never stretched: labels stay on their fields.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_label);
    column->addLayout(m_row);
    column->addWidget(m_error);
    // Comes last because it uses the labels and puts the editor into the row.
    buildEditor();
}

// Null only until the first buildEditor call has made an editor.
QWidget* AppTextField::editor() const
{
    return m_line ? static_cast<QWidget*>(m_line) : m_multi;
}

QString AppTextField::text() const
{
    return m_line ? m_line->text() : m_multi->toPlainText();
}

void AppTextField::setText(const QString& text)
{
    // The plain-text edit emits textChanged for changes made in code too, so this flag keeps
    // edited silent. QLineEdit::textEdited fires for user input only.
    m_settingText = true;
    if (m_line)
        m_line->setText(text);
    else
        m_multi->setPlainText(text);
    m_settingText = false;
    applyMaxLength();
}

// Replaces the editor and puts the kept state onto the new one. The old widget is deleted at once,
// so pointers taken earlier from editor(), lineEdit() or textEdit() dangle afterwards.
void AppTextField::buildEditor()
{
    const QString previous = editor() ? text() : QString();
    const bool hadFocus = editor() && editor()->hasFocus();
    // The suffix may be a child of the line edit, which would delete it along with itself.
    m_suffix->setParent(nullptr);
    delete m_line;
    delete m_multi;
    m_line = nullptr;
    m_multi = nullptr;

    if (m_minLines == 1 && m_maxLines == 1) {
        m_line = new QLineEdit(this);
        m_line->setPlaceholderText(m_hint);
        connect(m_line, &QLineEdit::textEdited, this, &AppTextField::edited);
        connect(m_line, &QLineEdit::returnPressed, this, [this] { Q_EMIT submitted(m_line->text()); });
        m_line->installEventFilter(this);
        m_suffix->setParent(m_line);
    } else {
        m_multi = new QPlainTextEdit(this);
        m_multi->setPlaceholderText(m_hint);
        m_multi->setTabChangesFocus(true);
        m_multi->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
            // Cutting and resizing come before the signal, so receivers get text within the limit.
            applyMaxLength();
            fitMultiLineHeight();
            if (!m_settingText)
                Q_EMIT edited(m_multi->toPlainText());
        });
        m_multi->installEventFilter(this);
    }
    // Index 0 keeps a rebuilt editor left of trailing widgets already in the row.
    m_row->insertWidget(0, editor(), 1);
    if (m_multi) {
        m_row->insertWidget(1, m_suffix);
        m_suffix->setVisible(!m_suffix->text().isEmpty());
    }
    setFocusProxy(editor());
    m_label->setBuddy(editor());
    // isHidden asks for the label's own state; isVisible would also be false while the window is
    // not shown yet.
    if (m_label->isHidden())
        editor()->setAccessibleName(m_hint);
    setObscured(m_obscured);
    setErrorText(errorText());
    setText(previous);
    fitMultiLineHeight();
    placeSuffix();
    if (hadFocus)
        editor()->setFocus();
}

void AppTextField::setLabel(const QString& label)
{
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
    // A visible buddy label names the field; without one the hint does.
    editor()->setAccessibleName(label.isEmpty() ? m_hint : QString());
}

void AppTextField::setHint(const QString& hint)
{
    m_hint = hint;
    if (m_line)
        m_line->setPlaceholderText(hint);
    else
        m_multi->setPlaceholderText(hint);
    if (m_label->isHidden())
        editor()->setAccessibleName(hint);
}

void AppTextField::setObscured(bool obscured)
{
    // Stored for a multi-line field too, where it changes nothing, so the next line edit picks it
    // up.
    m_obscured = obscured;
    if (!m_line)
        return;
    m_line->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    // The bullet "•" rather than the style's own dot; no prediction or correction of secrets.
    m_line->setStyleSheet(
        obscured ? QStringLiteral("QLineEdit { lineedit-password-character: 8226; }") : QString());
    m_line->setInputMethodHints(obscured
            ? Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase
            : Qt::ImhNone);
}

void AppTextField::setSuffix(const QString& suffix, const QString& tooltip)
{
    m_suffix->setText(suffix);
    m_suffix->setToolTip(tooltip);
    m_suffix->setVisible(!suffix.isEmpty());
    placeSuffix();
}

// Lays the suffix over the right end of the line edit and reserves room for it. With a line edit
// 200 wide and a suffix 30 wide, the right margin is 36 and the suffix starts at x = 158. In a
// multi-line field the row layout places it instead.
void AppTextField::placeSuffix()
{
    if (!m_line)
        return;
    if (m_suffix->text().isEmpty()) {
        m_line->setTextMargins(0, 0, 0, 0);
        return;
    }
    const QSize size = m_suffix->sizeHint();
    m_line->setTextMargins(0, 0, size.width() + 6, 0);
    m_suffix->setGeometry(m_line->width() - size.width() - 12, (m_line->height() - size.height()) / 2,
        size.width(), size.height());
    m_suffix->raise();
}

void AppTextField::setTrailing(const QList<QWidget*>& widgets, int gap)
{
    // Widgets missing from the new list are deleted, so callers must not keep using them.
    for (QWidget* old : std::as_const(m_trailing)) {
        if (!widgets.contains(old)) {
            m_row->removeWidget(old);
            old->deleteLater();
        }
    }
    m_trailing = widgets;
    m_row->setSpacing(gap);
    for (QWidget* widget : widgets)
        m_row->addWidget(widget, 0, Qt::AlignTop);
    if (editor()->height() > 0) {
        for (QWidget* widget : widgets)
            widget->setFixedHeight(editor()->height());
    }
}

void AppTextField::setErrorText(const std::optional<QString>& error)
{
    const bool show = error && !error->isEmpty();
    m_error->setText(show ? *error : QString());
    m_error->setVisible(show);
    editor()->setProperty("invalid", show);
    editor()->setAccessibleDescription(show ? *error : QString());
    // Style sheet rules that select on a property are not applied again when it changes; polishing
    // anew does that.
    editor()->style()->unpolish(editor());
    editor()->style()->polish(editor());
}

std::optional<QString> AppTextField::errorText() const
{
    if (m_error->text().isEmpty())
        return std::nullopt;
    return m_error->text();
}

void AppTextField::setLines(int minLines, int maxLines)
{
    // Forces 1 <= min <= max: 0/0 becomes 1/1 and 4/2 becomes 4/4.
    minLines = std::max(1, minLines);
    maxLines = std::max(minLines, maxLines);
    const bool wasSingle = m_minLines == 1 && m_maxLines == 1;
    m_minLines = minLines;
    m_maxLines = maxLines;
    const bool single = minLines == 1 && maxLines == 1;
    if (single != wasSingle)
        buildEditor();
    else
        fitMultiLineHeight();
}

void AppTextField::setMaxLength(std::optional<int> maxLength)
{
    m_maxLength = maxLength;
    applyMaxLength();
}

void AppTextField::applyMaxLength()
{
    if (m_line) {
        // 32767 is QLineEdit's own default. A lower limit also cuts text already there.
        m_line->setMaxLength(m_maxLength.value_or(32767));
        return;
    }
    if (!m_maxLength || m_multi->toPlainText().size() <= *m_maxLength)
        return;
    QTextCursor cursor = m_multi->textCursor();
    // setPlainText sends the cursor to the start, so its place is kept; with a limit of 5,
    // position 7 becomes 5.
    const int position = std::min(cursor.position(), *m_maxLength);
    // This also runs from the textChanged handler, which the replacement would otherwise trigger
    // again.
    const QSignalBlocker block(m_multi);
    m_multi->setPlainText(m_multi->toPlainText().left(*m_maxLength));
    cursor = m_multi->textCursor();
    cursor.setPosition(position);
    m_multi->setTextCursor(cursor);
}

void AppTextField::fitMultiLineHeight()
{
    if (!m_multi)
        return;
    // The document layout of a plain-text edit reports its height in lines, not pixels.
    const int documentLines = int(m_multi->document()->documentLayout()->documentSize().height());
    // With 2 to 5 lines allowed, one line of text gives 2 and nine give 5.
    const int lines = std::clamp(documentLines, m_minLines, m_maxLines);
    const QMargins frame = m_multi->contentsMargins();
    const int height = lines * m_multi->fontMetrics().lineSpacing()
        + int(2 * m_multi->document()->documentMargin()) + frame.top() + frame.bottom() + 8;
    m_multi->setFixedHeight(height);
}

void AppTextField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The flag is set at the first show whatever m_focusOnOpen says, so asking for the focus later
    // has no effect.
    if (!std::exchange(m_shownOnce, true) && m_focusOnOpen)
        editor()->setFocus(Qt::OtherFocusReason);
}

bool AppTextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor() && event->type() == QEvent::Resize) {
        placeSuffix();
        for (QWidget* widget : std::as_const(m_trailing))
            widget->setFixedHeight(editor()->height());
        if (m_multi)
            fitMultiLineHeight();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mebrix::controls
