/*
 * Decides whether a dropped file can be uploaded, and draws the area that invites the drop. The
 * widget takes no drops itself: its owner reports dragging and rejected names through the setters
 * and listens for chooseRequested(). Dragging drives one value, m_highlight, from 0 to 1, and
 * painting derives border and fill from it alone. Texts are renewed by retranslate() and theme
 * colours by restyle(), each on its own signal and once at construction.
 */
#include "screens/recording/upload_drop_area.h"

#include "controls/app_button.h"
#include "controls/motion.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/recording/recording_icons.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"
#include "upload/upload_rules.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

// No paths give a result with both fields empty, neither accepted nor rejected. Otherwise exactly
// one field is set, and paths after the first are not looked at even if the first is refused.
TakenAudioFile takeAudioFile(const QStringList& paths)
{
    if (paths.isEmpty())
        return {};
    const QString& first = paths.first();
    if (!upload::isUploadableAudio(first))
        return { std::nullopt, upload::uploadFileNameOf(first) };
    return { first, std::nullopt };
}

UploadDropArea::UploadDropArea(QWidget* parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_heading(new QLabel(this))
    , m_hint(new QLabel(this))
    , m_choose(new controls::AppButton(QString(), controls::AppButtonVariant::secondary, this))
    , m_formats(new QLabel(this))
    , m_rejection(new QLabel(this))
{
    setObjectName(u"uploadDropArea"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(m_icon);
    m_heading->setFont(MebrixTypography::font(TextStyle::TitleMedium));
    top->addWidget(m_heading, 1);
    layout->addLayout(top);
    m_hint->setFont(MebrixTypography::font(TextStyle::BodyMedium));
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);
    m_choose->setObjectName(u"chooseAudioFile"_s);
    m_choose->setAction([this] { Q_EMIT chooseRequested(); });
    layout->addWidget(m_choose, 0, Qt::AlignLeft);
    m_formats->setFont(MebrixTypography::font(TextStyle::BodySmall));
    m_formats->setProperty("muted", true);
    // Format names read the same in both languages, so they are set once here and not in
    // retranslate().
    m_formats->setText(u"WAV, MP3, M4A, AAC, OGG, Opus, FLAC, WebM, MP4"_s);
    layout->addWidget(m_formats);
    m_rejection->setObjectName(u"uploadRejection"_s);
    m_rejection->setFont(MebrixTypography::font(TextStyle::BodySmall));
    // The text contains a file name from outside; with QLabel's automatic detection, markup in
    // that name could be rendered.
    m_rejection->setTextFormat(Qt::PlainText);
    m_rejection->setWordWrap(true);
    m_rejection->hide();
    layout->addWidget(m_rejection);

    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_highlight = value.toReal();
        update();
    });
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &UploadDropArea::retranslate);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, &UploadDropArea::restyle);
    retranslate();
    restyle();
}

// Repeated calls with the same state return early, so a stream of drag events does not restart the
// fade.
void UploadDropArea::setDragging(bool dragging)
{
    if (dragging == m_dragging)
        return;
    m_dragging = dragging;
    // The fade starts from the current highlight, not from an end point: if the file leaves at
    // 0.4, it runs from 0.4 back to 0 without a jump. When no animation is started, the target is
    // applied at once.
    const qreal target = dragging ? 1.0 : 0.0;
    if (!controls::startAnimation(m_fade, m_highlight, target, highlightMs, QEasingCurve::OutCubic)) {
        m_highlight = target;
        update();
    }
}

// An empty name clears the message. The text is built in retranslate(), so the stored name also
// survives a language change.
void UploadDropArea::setRejectedName(const std::optional<QString>& name)
{
    m_rejectedName = name;
    retranslate();
}

void UploadDropArea::retranslate()
{
    m_heading->setText(L::pick(u"Aufnahme hochladen"_s, u"Upload a recording"_s));
    m_hint->setText(L::pick(u"Audiodatei hierher ziehen"_s, u"Drag an audio file here"_s));
    m_choose->setLabel(L::pick(u"Datei auswählen"_s, u"Choose file"_s));
    m_rejection->setVisible(m_rejectedName.has_value());
    m_rejection->setText(m_rejectedName ? *m_rejectedName + u": "_s
                + L::pick(u"Dieses Format wird nicht unterstützt."_s, u"This format is not supported."_s)
                                        : QString());
    // Reads the heading back, so it has to come after the heading's text is set.
    setAccessibleName(m_heading->text());
}

// The icons are rendered with the colour baked in, so a theme change needs new ones.
void UploadDropArea::restyle()
{
    const auto& colors = theme::colors();
    m_icon->setPixmap(recordingIcon(RecordingIcon::upload, colors.accent, 22).pixmap(22, 22));
    m_choose->setLeadingIcon(recordingIcon(RecordingIcon::folder, colors.text));
    m_rejection->setStyleSheet(u"color: %1;"_s.arg(colors.error.name()));
    update();
}

void UploadDropArea::paintEvent(QPaintEvent*)
{
    const auto& colors = theme::colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen grows from 1 to 2 pixels. Qt centres the stroke on the path, so insetting by half
    // the width keeps it inside the widget. At a highlight of 0.5 the width is 1.5, the inset 0.75
    // and the fill opacity 0.04.
    const qreal width = 1.0 + m_highlight;
    const QColor border = theme::mix(colors.border, colors.accent, m_highlight);
    painter.setPen(QPen(border, width));
    painter.setBrush(theme::withOpacity(colors.accent, 0.08 * m_highlight));
    const qreal inset = width / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 12, 12);
}

} // namespace mebrix::screens
