/*
 * Shows the avatar choices as a grid of round, checkable buttons with the current one marked. A
 * click goes from the button to the picker, which stores the key, sets the check mark of every
 * button from it and only then emits chosen, so a listener already sees the new state. Setting the
 * choice from code updates the same state but emits nothing.
 */
#include "widgets/mebrix_avatar_picker.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "theme/current_theme.h"
#include "widgets/avatar_choices.h"
#include "widgets/mebrix_avatar.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>

namespace mebrix::widgets {

namespace {
constexpr int kChoice = 44;
constexpr int kColumns = 6;
} // namespace

AvatarChoiceButton::AvatarChoiceButton(const QString& key, QWidget* parent)
    : QAbstractButton(parent)
    , m_key(key)
{
    setCheckable(true);
    setFixedSize(kChoice, kChoice);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    retranslate();
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &AvatarChoiceButton::retranslate);
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void AvatarChoiceButton::retranslate()
{
    const QString label = avatarLabel(m_key);
    setText(label);
    setToolTip(label);
    setAccessibleName(label);
}

// Enter and Return act as a click here, while Space reaches the base class through the default
// case. The arrows walk the focus chain one step, so Down goes to the next choice and not to the
// one a row below.
void AvatarChoiceButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (isEnabled())
            click();
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        focusNextPrevChild(false);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        focusNextPrevChild(true);
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void AvatarChoiceButton::paintEvent(QPaintEvent*)
{
    const theme::MebrixColors& c = theme::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.4);
    // In a 44 wide button the disc is 40 wide. Each outline is inset by half its pen, so a 2 wide
    // frame moves in by 1 and stays inside the disc, while the focus ring fills the outer 1.5 and
    // leaves the frame uncovered.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    paintAvatar(p, box, avatarGlyph(m_key, {}));

    const bool current = isChecked();
    const qreal frame = current ? 2 : 1;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(current ? c.accent : c.border, frame));
    p.drawEllipse(box.adjusted(frame / 2, frame / 2, -frame / 2, -frame / 2));
    if (hasFocus()) {
        QPen ring(c.accent, 1.5, Qt::DotLine);
        p.setPen(ring);
        p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    } else if (underMouse() && isEnabled() && !current) {
        p.setPen(QPen(theme::withOpacity(c.accent, 0.5), 1));
        p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

MebrixAvatarPicker::MebrixAvatarPicker(
    std::optional<QString> current, const QStringList& offered, QWidget* parent)
    : QWidget(parent)
    , m_current(std::move(current))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    int index = 0;
    for (const AvatarChoice& choice : avatarChoices()) {
        if (!offered.isEmpty() && !offered.contains(choice.key))
            continue;
        auto* button = new AvatarChoiceButton(choice.key, this);
        button->setChecked(m_current == choice.key);
        // A click toggles a checkable button, so clicking the current choice would clear its mark;
        // setCurrent checks it again.
        connect(button, &QAbstractButton::clicked, this, [this, key = choice.key] {
            setCurrent(key);
            Q_EMIT chosen(key);
        });
        // index counts only the choices that are placed, so skipped ones leave no gaps: index 7
        // lands in row 1, column 1.
        grid->addWidget(button, index / kColumns, index % kColumns);
        m_buttons << button;
        ++index;
    }
    // The empty column after the last one takes the spare width and keeps the buttons together.
    grid->setColumnStretch(kColumns, 1);
    const auto retranslate
        = [this] { setAccessibleName(l10n::L::pick(QStringLiteral("Sinnbild"), QStringLiteral("Symbol"))); };
    retranslate();
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, retranslate);
}

// With no key, or one that is not offered, no button stays checked; current() still returns what
// was passed.
void MebrixAvatarPicker::setCurrent(const std::optional<QString>& key)
{
    m_current = key;
    for (AvatarChoiceButton* button : std::as_const(m_buttons))
        button->setChecked(key == button->key());
}

QStringList MebrixAvatarPicker::keys() const
{
    QStringList keys;
    for (const AvatarChoiceButton* button : m_buttons)
        keys << button->key();
    return keys;
}

AvatarChoiceButton* MebrixAvatarPicker::button(const QString& key) const
{
    for (AvatarChoiceButton* button : m_buttons) {
        if (button->key() == key)
            return button;
    }
    return nullptr;
}

} // namespace mebrix::widgets
