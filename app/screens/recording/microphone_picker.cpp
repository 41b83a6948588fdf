/*
 * Fills a dropdown with input devices and keeps it in step with the stored microphone id. The
 * device list arrives asynchronously: load() awaits it, stores it and calls rebuild(), which
 * redraws the texts, entries and notes from m_devices and the settings. A choice by the user only
 * writes the setting, and the setting's change signal then leads back to rebuild(). A language
 * change takes the same route, while a theme change needs only restyle().
 */
#include "screens/recording/microphone_picker.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "recording/record_mic_capture.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

MicrophonePicker::MicrophonePicker(bool compact, bool enabled, QWidget* parent, DeviceLister lister)
    : QWidget(parent)
    , m_lister(std::move(lister))
    , m_enabled(enabled)
    , m_label(new QLabel(this))
    , m_combo(new QComboBox(this))
    , m_warning(new QLabel(this))
    , m_empty(new QLabel(this))
{
    setObjectName(u"microphonePicker"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_label->setFont(MebrixTypography::font(TextStyle::LabelLarge));
    m_label->setBuddy(m_combo);
    layout->addWidget(m_label);
    m_combo->setObjectName(u"microphoneDropdown"_s);
    m_combo->setFont(MebrixTypography::font(compact ? TextStyle::BodySmall : TextStyle::BodyMedium));
    m_combo->setEnabled(enabled);
    m_combo->setMinimumHeight(40);
    layout->addWidget(m_combo);
    for (QLabel* note : { m_warning, m_empty }) {
        note->setFont(MebrixTypography::font(TextStyle::BodySmall));
        note->setWordWrap(true);
        note->setTextFormat(Qt::PlainText);
        note->hide();
        layout->addWidget(note);
    }
    m_warning->setObjectName(u"microphoneMissing"_s);
    m_empty->setObjectName(u"microphoneNone"_s);
    m_empty->setProperty("muted", true);

    // activated is emitted for choices by the user, not for setCurrentIndex(), so showing the
    // fallback entry in rebuild() does not overwrite the stored id.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (!m_enabled || m_rebuilding)
            return;
        if (auto* settings = settings::SettingsScope::maybeOf()) {
            // The default entry carries an empty id, which is stored as no value; rebuild() turns
            // no value back into an empty string.
            const QString id = m_combo->itemData(index).toString();
            settings->setMicrophoneId(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
        }
    });
    if (auto* settings = settings::SettingsScope::maybeOf())
        connect(settings, &settings::SettingsService::microphoneIdChanged, this, &MicrophonePicker::rebuild);
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, &MicrophonePicker::restyle);
    connect(
        &l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &MicrophonePicker::rebuild);
    // Shows the default entry at once. m_loaded is still false here, so neither note can appear
    // before the list is in.
    rebuild();
    restyle();
    load();
}

MicrophonePicker::~MicrophonePicker() = default;

QCoro::Task<> MicrophonePicker::load()
{
    const QPointer<MicrophonePicker> self(this);
    QList<recording::AudioInputDevice> devices;
    try {
        if (m_lister) {
            auto listing = m_lister();
            devices = co_await std::move(listing);
        } else {
            m_capture = recording::createMicCapture();
            auto listing = m_capture->listDevices();
            devices = co_await std::move(listing);
        }
    } catch (...) {
        // No list: "System default" stays the only choice.
        devices.clear();
    }
    // The picker may have been destroyed during the await, so no member is touched before this
    // check. A failed listing also passes through here: it counts as loaded with no devices, which
    // shows the empty note.
    if (!self)
        co_return;
    m_devices = devices;
    m_loaded = true;
    rebuild();
    Q_EMIT loaded();
}

void MicrophonePicker::rebuild()
{
    m_rebuilding = true;
    m_label->setText(L::pick(u"Mikrofon"_s, u"Microphone"_s));
    m_combo->setAccessibleName(m_label->text());
    m_combo->clear();
    m_combo->addItem(L::pick(u"Systemstandard"_s, u"System default"_s), QString());
    for (const auto& device : std::as_const(m_devices))
        m_combo->addItem(device.label.isEmpty() ? device.id : device.label, device.id);
    const auto* settings = settings::SettingsScope::maybeOf();
    const QString stored = settings ? settings->microphoneId().value_or(QString()) : QString();
    // With devices a and b, a stored "b" gives index 2, since the default sits at 0. A stored "x"
    // gives -1: the default is selected and the warning shown, but the setting keeps "x".
    const int index = stored.isEmpty() ? 0 : m_combo->findData(stored);
    // Until the list is loaded, a stored id is not found either; m_loaded keeps that from being
    // reported as a missing device.
    const bool missing = m_loaded && !stored.isEmpty() && index < 0;
    m_combo->setCurrentIndex(std::max(0, index));
    m_warning->setText(L::pick(
        u"Das zuletzt gewählte Mikrofon ist nicht mehr angeschlossen. Es wird der Systemstandard verwendet."_s,
        u"The microphone you selected is no longer connected. The system default will be used instead."_s));
    m_warning->setVisible(missing);
    m_empty->setText(L::pick(u"Kein Mikrofon gefunden"_s, u"No microphone found"_s));
    m_empty->setVisible(m_loaded && m_devices.isEmpty());
    m_rebuilding = false;
}

void MicrophonePicker::restyle()
{
    m_warning->setStyleSheet(u"color: %1;"_s.arg(theme::colors().warning.name()));
}

} // namespace mebrix::screens
