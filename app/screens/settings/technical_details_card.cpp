/*
 * Shows the connection data and log locations in a collapsible card, together with the switch for
 * writing separate audio tracks. The constructor builds label and value pairs whose object names
 * derive from the row keys, and later code finds them again by those names instead of keeping
 * pointers. retranslate() renews the fixed texts and the icon and ends in refreshValues(), which
 * reads the log paths afresh and shows or hides the folder row. The switch and the settings
 * service update each other through signals, so a change on either side reaches the other.
 */
#include "screens/settings/technical_details_card.h"

#include "controls/app_button.h"
#include "discovery/discovery_log.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/settings/settings_icons.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"
#include "transport/request_log.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mebrix::screens {

using controls::AppButton;
using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

// Each key serves three purposes: it is the suffix of the object names "label-…" and "value-…",
// the argument of value(), and the selector in rowLabel(). A renamed key has to change in all of
// these places, since a lookup by an unknown name finds nothing.
const QStringList rowKeys { u"address"_s, u"certificateName"_s, u"fingerprint"_s, u"discoveryLog"_s,
    u"requestLog"_s, u"folder"_s };

QString rowLabel(const QString& key)
{
    if (key == u"address"_s)
        return L::pick(u"Adresse"_s, u"Address"_s);
    if (key == u"certificateName"_s)
        return L::pick(u"Name im Zertifikat"_s, u"Name in the certificate"_s);
    if (key == u"fingerprint"_s)
        return u"Fingerprint (SHA-256)"_s;
    if (key == u"discoveryLog"_s)
        return L::pick(u"Protokolldatei"_s, u"Log file"_s);
    if (key == u"requestLog"_s)
        return L::pick(u"Anfrageprotokoll"_s, u"Request log"_s);
    // The last key, "folder", has no test of its own, so a new key without a branch above would
    // also get this label.
    return L::pick(u"Ordner"_s, u"Folder"_s);
}

} // namespace

// The switch and its text take m_details as parent in the initializer list. This works because
// m_details is declared before them in the class, and members are initialized in declaration
// order.
TechnicalDetailsCard::TechnicalDetailsCard(transport::PinnedConnection connection, QWidget* parent)
    : SettingsCardFrame(parent)
    , m_connection(std::move(connection))
    , m_toggle(new AppButton(QString(), controls::AppButtonVariant::text, this))
    , m_details(new QWidget(this))
    , m_rows(new QGridLayout)
    , m_tracks(new QCheckBox(m_details))
    , m_tracksText(new QLabel(m_details))
{
    setObjectName(u"technicalDetailsCard"_s);
    // The token never shows here; only where and whom the app talks to.
    m_connection.token.clear();
    m_toggle->setObjectName(u"technicalDetailsToggle"_s);
    m_toggle->setAction([this] { setExpanded(!m_expanded); });
    body()->addWidget(m_toggle, 0, Qt::AlignLeft);

    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 4, 0, 0);
    details->setSpacing(12);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setHorizontalSpacing(16);
    m_rows->setVerticalSpacing(8);
    m_rows->setColumnStretch(1, 1);
    details->addLayout(m_rows);
    // The folder row is left out because it goes into a grid of its own below the switch. Only the
    // fingerprint gets the monospaced font.
    for (const QString& key : rowKeys) {
        if (key != u"folder"_s)
            addRow(m_rows, key, key == u"fingerprint"_s);
    }
    m_tracks->setObjectName(u"audioTracksSwitch"_s);
    m_tracks->setFont(MebrixTypography::font(TextStyle::LabelLarge));
    details->addWidget(m_tracks);
    m_tracksText->setTextFormat(Qt::PlainText);
    m_tracksText->setWordWrap(true);
    m_tracksText->setFont(MebrixTypography::font(TextStyle::BodySmall));
    m_tracksText->setProperty("muted", true);
    details->addWidget(m_tracksText);
    // Where the tracks go, under the switch that writes them.
    auto* folder = new QGridLayout;
    folder->setContentsMargins(0, 0, 0, 0);
    folder->setHorizontalSpacing(16);
    folder->setColumnStretch(1, 1);
    addRow(folder, u"folder"_s);
    details->addLayout(folder);
    body()->addWidget(m_details);
    // Matches the initial m_expanded == false; setExpanded() keeps the two in step from here on.
    m_details->setVisible(false);

    if (settings::SettingsService* service = settings::SettingsScope::maybeOf()) {
        // Set before toggled is connected, so loading the stored value does not write it back to
        // the service.
        m_tracks->setChecked(service->hybridProbe());
        // The service is looked up again at each toggle instead of being captured, and the choice
        // is not stored if there is none by then.
        connect(m_tracks, &QCheckBox::toggled, this, [this](bool on) {
            refreshValues();
            if (settings::SettingsService* current = settings::SettingsScope::maybeOf())
                current->setHybridProbe(on);
        });
        // The two connections do not chase each other endlessly: QCheckBox emits toggled only when
        // its state really changes, so setChecked() with the value already shown ends the round.
        connect(service, &settings::SettingsService::hybridProbeChanged, this, [this](bool on) {
            m_tracks->setChecked(on);
            refreshValues();
        });
    } else {
        // Without a settings service there is nowhere to store the choice; the switch stays off,
        // and the folder row therefore stays hidden.
        m_tracks->setEnabled(false);
    }
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &TechnicalDetailsCard::retranslate);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this,
        &TechnicalDetailsCard::retranslate);
    // Has to come after all rows are added, because refreshValues() uses the labels found by name
    // without a null check.
    retranslate();
}

QLabel* TechnicalDetailsCard::addRow(QGridLayout* grid, const QString& key, bool mono)
{
    // Every row adds exactly two items, so half the item count is the next free row: with 4 items
    // present, the new pair goes into row 2. Anything else put into the grid would upset this
    // count.
    const int row = grid->count() / 2;
    auto* label = new QLabel(m_details);
    label->setObjectName(u"label-"_s + key);
    label->setTextFormat(Qt::PlainText);
    label->setFont(MebrixTypography::font(TextStyle::BodySmall));
    label->setProperty("muted", true);
    auto* value = new QLabel(m_details);
    value->setObjectName(u"value-"_s + key);
    // Names and paths come from the device and the file system: never markup.
    value->setTextFormat(Qt::PlainText);
    // The monospaced value brings its own line break from groupedFingerprint(), and wrapping could
    // break it elsewhere.
    value->setWordWrap(!mono);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setFont(MebrixTypography::font(TextStyle::BodySmall));
    if (mono) {
        QFont font(u"IBM Plex Mono"_s);
        // Lets Qt choose another monospaced font if the named family is not installed.
        font.setStyleHint(QFont::Monospace);
        font.setPixelSize(MebrixTypography::metrics(TextStyle::BodySmall).pixelSize);
        value->setFont(font);
    }
    label->setBuddy(value);
    grid->addWidget(label, row, 0, Qt::AlignTop);
    grid->addWidget(value, row, 1, Qt::AlignTop);
    return value;
}

// Searches all descendants by object name and gives null for an unknown key.
QLabel* TechnicalDetailsCard::value(const QString& row) const
{
    return findChild<QLabel*>(u"value-"_s + row);
}

bool TechnicalDetailsCard::isRowShown(const QString& row) const
{
    const QLabel* label = value(row);
    // isHidden() looks at the label's own state, not at its parents, so a row counts as shown even
    // while the card is collapsed.
    return label && !label->isHidden();
}

void TechnicalDetailsCard::setExpanded(bool expanded)
{
    // Set before retranslate(), which chooses the chevron from this field.
    m_expanded = expanded;
    m_details->setVisible(expanded);
    retranslate();
    if (expanded)
        refreshValues();
}

// Drops separators, upper-cases the rest and regroups it, so "ab:cd12" and "ABCD12" both become
// "AB:CD:12". With an odd number of characters the last group has just one.
QString TechnicalDetailsCard::groupedFingerprint(const QString& fingerprint)
{
    QString hex;
    for (const QChar c : fingerprint) {
        if (c.isLetterOrNumber())
            hex.append(c.toUpper());
    }
    QStringList pairs;
    for (qsizetype i = 0; i < hex.size(); i += 2)
        pairs.append(hex.mid(i, 2));
    // Up to 16 pairs fit on one line. The 32 pairs of a SHA-256 value become two lines of 16, and
    // the first keeps a trailing colon to show that the value goes on.
    if (pairs.size() <= 16)
        return pairs.join(u':');
    return pairs.mid(0, 16).join(u':') + u":\n"_s + pairs.mid(16).join(u':');
}

// Also runs on a theme change, because the chevron is drawn in the theme's accent colour and has
// to be made anew.
void TechnicalDetailsCard::retranslate()
{
    m_toggle->setLabel(L::pick(u"Für die IT-Betreuung"_s, u"For your IT team"_s));
    m_toggle->setLeadingIcon(settingsIcon(
        m_expanded ? SettingsIcon::chevronDown : SettingsIcon::chevronRight, theme::colors().accent, 18));
    for (const QString& key : rowKeys) {
        if (auto* label = findChild<QLabel*>(u"label-"_s + key))
            label->setText(rowLabel(key));
    }
    m_tracks->setText(L::pick(u"Tonspuren mitschreiben"_s, u"Record audio tracks"_s));
    m_tracksText->setText(L::pick(
        u"Schreibt Mikrofon, Systemton und Mischung getrennt als WAV-Dateien in den Datenordner. Nur für die Fehlersuche: Diese Dateien enthalten den Gesprächsinhalt."_s,
        u"Writes microphone, system audio and the mix as separate WAV files into the data folder. For troubleshooting only: these files contain the content of the conversation."_s));
    refreshValues();
}

void TechnicalDetailsCard::refreshValues()
{
    value(u"address"_s)->setText(m_connection.host + u':' + QString::number(m_connection.port));
    // A missing name and an empty one are both shown as "none".
    value(u"certificateName"_s)
        ->setText(m_connection.sni && !m_connection.sni->isEmpty() ? *m_connection.sni
                                                                   : L::pick(u"keiner"_s, u"none"_s));
    value(u"fingerprint"_s)->setText(groupedFingerprint(m_connection.fingerprint));
    const std::optional<QString> discoveryLog = discovery::DiscoveryLog::instance().path();
    value(u"discoveryLog"_s)
        ->setText(discoveryLog ? QDir::toNativeSeparators(*discoveryLog)
                               : L::pick(u"wird beim nächsten Suchlauf angelegt"_s,
                                   u"will be created with the next search"_s));
    const std::optional<QString> requestLog = transport::RequestLog::instance().path();
    value(u"requestLog"_s)
        ->setText(requestLog ? QDir::toNativeSeparators(*requestLog)
                             : L::pick(u"noch keine gescheiterte Anfrage"_s, u"no failed request yet"_s));
    value(u"folder"_s)->setText(
        L::pick(u"wird bei der nächsten Aufnahme angelegt"_s, u"created with the next recording"_s));
    // Label and value are separate widgets, so both have to be switched or half a row would
    // remain.
    const bool folder = m_tracks->isChecked();
    value(u"folder"_s)->setVisible(folder);
    findChild<QLabel*>(u"label-folder"_s)->setVisible(folder);
}

// A log may have gained its path while the card was out of view, so the values are read again on
// each show.
void TechnicalDetailsCard::showEvent(QShowEvent* event)
{
    SettingsCardFrame::showEvent(event);
    refreshValues();
}

} // namespace mebrix::screens
