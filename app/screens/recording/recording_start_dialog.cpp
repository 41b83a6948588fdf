/*
 * Collects the settings of a new recording and ends with an answer: either a live recording or an
 * audio file to upload. Microphone, language and system audio have controls of their own, while
 * the project comes back through a callback into m_projectId. The start button and takeFiles()
 * each set m_answer before they call finish(), because showRecordingStartDialog() reads it when
 * the sheet reports that it has finished. Both the file picker and a drop end in takeFiles().
 */
#include "screens/recording/recording_start_dialog.h"

#include "controls/app_button.h"
#include "controls/dialog_parts.h"
#include "controls/sheet_card.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/recording/microphone_picker.h"
#include "screens/recording/recording_icons.h"
#include "screens/recording/recording_project_picker.h"
#include "screens/recording/transcript_language_picker.h"
#include "screens/recording/upload_drop_area.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

// Web links and other remote URLs are skipped, so a drag that carries only those yields an empty
// list and the drag handlers do not accept it.
QStringList localFiles(const QMimeData* data)
{
    QStringList paths;
    if (!data)
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

} // namespace

RecordingStartDialog::RecordingStartDialog(
    QWidget* anchor, transport::PinnedConnection connection, std::optional<QString> projectId)
    : ModalSheet(anchor, width)
    , m_projectId(projectId && !projectId->isEmpty() ? projectId : std::nullopt)
{
    setObjectName(u"recordingStartDialog"_s);
    // Drops are taken by the dialog itself; the upload area only displays the dragging state and
    // the rejected name it is given.
    setAcceptDrops(true);
    auto* layout = controls::dialog_parts::column(card());
    auto* title = controls::dialog_parts::title(QString(), card());
    title->setObjectName(u"recordingStartTitle"_s);
    layout->addWidget(title);

    auto* scroll = m_scroll = new QScrollArea(card());
    scroll->setObjectName(u"recordingStartScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_microphone = new MicrophonePicker(false, true, content);
    column->addWidget(m_microphone);
    m_language = new TranscriptLanguagePicker(false, true, false, content);
    column->addWidget(m_language);
    // The picker reports each choice here, so m_projectId is current when the start button or a
    // file builds the answer.
    m_project = new RecordingProjectPicker(
        std::move(connection), m_projectId,
        [this](std::optional<QString> id) { m_projectId = std::move(id); }, true, content);
    column->addWidget(m_project);
    m_systemAudio = new QCheckBox(content);
    m_systemAudio->setObjectName(u"systemAudioSwitch"_s);
    m_systemAudio->setFont(MebrixTypography::font(TextStyle::BodyMedium));
    if (auto* settings = settings::SettingsScope::maybeOf()) {
        // The stored state is set before the signal is connected, so opening the dialog does not
        // write the setting back.
        m_systemAudio->setChecked(settings->systemAudio());
        connect(m_systemAudio, &QCheckBox::toggled, settings, &settings::SettingsService::setSystemAudio);
    }
    // The switch with what it means right below it.
    auto* systemAudio = new QVBoxLayout;
    systemAudio->setSpacing(4);
    systemAudio->addWidget(m_systemAudio);
    m_systemAudioHint = new QLabel(content);
    m_systemAudioHint->setObjectName(u"systemAudioHint"_s);
    m_systemAudioHint->setFont(MebrixTypography::font(TextStyle::BodySmall));
    m_systemAudioHint->setTextFormat(Qt::PlainText);
    m_systemAudioHint->setWordWrap(true);
    // Aligned with the switch's label, not its box.
    m_systemAudioHint->setContentsMargins(m_systemAudio->style()->pixelMetric(QStyle::PM_IndicatorWidth)
            + m_systemAudio->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing),
        0, 0, 0);
    systemAudio->addWidget(m_systemAudioHint);
    column->addLayout(systemAudio);
    m_drop = new UploadDropArea(content);
    connect(m_drop, &UploadDropArea::chooseRequested, this, &RecordingStartDialog::chooseFile);
    column->addWidget(m_drop);
    scroll->setWidget(content);
    // The device list arrives after the first layout and may bring a note with it, which changes
    // the height the content needs.
    connect(m_microphone, &MicrophonePicker::loaded, this, &RecordingStartDialog::fitContent);
    layout->addWidget(scroll, 1);

    m_cancel = new controls::AppButton(QString(), controls::AppButtonVariant::text, card());
    m_cancel->setObjectName(u"recordingStartCancel"_s);
    m_cancel->setAction([this] { finish(controls::SheetOutcome::cancelled); });
    m_start = new controls::AppButton(QString(), controls::AppButtonVariant::primary, card());
    m_start->setObjectName(u"recordingStartConfirm"_s);
    // The answer has to be in place before finish(); having no file in it marks a live recording.
    m_start->setAction([this] {
        m_answer = RecordingStart { m_projectId, std::nullopt };
        finish(controls::SheetOutcome::accepted);
    });
    auto* buttons = controls::dialog_parts::buttonRow();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_start);
    layout->addLayout(buttons);
    setInitialFocus(m_microphone->dropdown());

    // Runs for a language change and for a theme change, as retranslate() also sets colours and
    // the icon. The call at the end of the constructor gives the buttons their first labels.
    const auto retitle = [this, title] {
        title->setText(L::pick(u"Neue Aufnahme"_s, u"New recording"_s));
        retranslate();
    };
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, retitle);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, retitle);
    retitle();
}

void RecordingStartDialog::fitContent()
{
    QWidget* content = m_scroll->widget();
    content->adjustSize();
    // The 220 pixels are kept free for what surrounds the scroll area. In a window 700 high, room
    // is 480: content of 600 is cut to 480 and scrolls, content of 300 gets 300.
    const int room = window() ? window()->height() - 220 : 600;
    // The inner max keeps the upper bound from falling below 160, since std::clamp is undefined
    // when its bounds are reversed. A window 300 high gives room 80, and the height becomes 160.
    m_scroll->setFixedHeight(std::clamp(content->sizeHint().height(), 160, std::max(160, room)));
}

void RecordingStartDialog::retranslate()
{
    setTitle(L::pick(u"Neue Aufnahme"_s, u"New recording"_s));
    m_systemAudio->setText(L::pick(u"Systemton mitaufnehmen"_s, u"Record system audio"_s));
    m_systemAudioHint->setText(L::pick(
        u"Nimmt zusätzlich auf, was dieser PC abspielt, also auch die Gegenseite in Teams, Zoom oder Meet."_s,
        u"Also records what this PC plays, including the far side in Teams, Zoom or Meet."_s));
    m_systemAudioHint->setStyleSheet(u"color: %1;"_s.arg(theme::colors().textMuted.name()));
    m_systemAudio->setAccessibleDescription(m_systemAudioHint->text());
    m_cancel->setLabel(L::pick(u"Abbrechen"_s, u"Cancel"_s));
    m_start->setLabel(L::pick(u"Aufnahme starten"_s, u"Start recording"_s));
    // The icon is drawn in a fixed colour, so it has to be made anew whenever the theme changes.
    m_start->setLeadingIcon(recordingIcon(RecordingIcon::microphone, theme::colors().onAccent));
    // The box outline follows the window colour, which vanishes in the dark look.
    QPalette palette = m_systemAudio->palette();
    palette.setColor(QPalette::Window, theme::colors().textMuted);
    palette.setColor(QPalette::Base, theme::colors().background);
    m_systemAudio->setPalette(palette);
    // Texts differ in length between languages and may wrap onto more lines, so the height is
    // measured again last.
    fitContent();
}

void RecordingStartDialog::takeFiles(const QStringList& paths)
{
    // Once the sheet has finished its answer stands; a file that arrives later must not replace
    // it.
    if (isFinished())
        return;
    const TakenAudioFile taken = takeAudioFile(paths);
    // A rejected name keeps the dialog open, and the height is fitted again because the upload
    // area now shows more. With neither a rejected nor an accepted file nothing happens.
    if (taken.rejectedName) {
        m_drop->setRejectedName(taken.rejectedName);
        fitContent();
        return;
    }
    if (!taken.accepted)
        return;
    m_drop->setRejectedName(std::nullopt);
    m_answer = RecordingStart { m_projectId, taken.accepted };
    finish(controls::SheetOutcome::accepted);
}

void RecordingStartDialog::chooseFile()
{
    auto* picker = new QFileDialog(window(), L::pick(u"Audiodatei auswählen"_s, u"Choose an audio file"_s));
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setFileMode(QFileDialog::ExistingFile);
    picker->setAcceptMode(QFileDialog::AcceptOpen);
    picker->setNameFilter(u"Audio (*.wav *.mp3 *.m4a *.aac *.ogg *.oga *.opus *.flac *.webm *.mp4)"_s);
    // The dialog as context: a file chosen after it closed is dropped.
    connect(picker, &QFileDialog::fileSelected, this, [this](const QString& file) { takeFiles({ file }); });
    // open() returns at once and does not block; the choice arrives later through fileSelected.
    // Cancelling the picker emits no such signal, so the dialog stays as it is.
    picker->open();
}

void RecordingStartDialog::dragEnterEvent(QDragEnterEvent* event)
{
    if (localFiles(event->mimeData()).isEmpty())
        return;
    // Without this acceptance Qt sends the dialog neither move nor drop events for the drag.
    event->acceptProposedAction();
    m_drop->setDragging(true);
}

void RecordingStartDialog::dragMoveEvent(QDragMoveEvent* event)
{
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void RecordingStartDialog::dragLeaveEvent(QDragLeaveEvent*)
{
    m_drop->setDragging(false);
}

void RecordingStartDialog::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event when a drag ends in a drop, so the highlight has to be cleared here
    // as well.
    m_drop->setDragging(false);
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    takeFiles(paths);
}

QCoro::Task<std::optional<RecordingStart>> showRecordingStartDialog(
    transport::PinnedConnection connection, QWidget* context, std::optional<QString> projectId)
{
    auto* dialog = new RecordingStartDialog(context, std::move(connection), std::move(projectId));
    // Lives in the coroutine frame, so the reference held by the lambda stays valid while
    // runSheet() is awaited.
    std::optional<RecordingStart> answer;
    // The answer is kept before the sheet deletes itself.
    QObject::connect(dialog, &controls::ModalSheet::finished, dialog,
        [dialog, &answer](controls::SheetOutcome) { answer = dialog->answer(); });
    const controls::SheetOutcome outcome = co_await controls::runSheet(dialog);
    // The dialog is not touched after the await; only the outcome and the copied answer are used.
    if (outcome != controls::SheetOutcome::accepted)
        co_return std::nullopt;
    co_return answer;
}

} // namespace mebrix::screens
