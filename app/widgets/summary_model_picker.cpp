/*
 * Lets the user pick the model for summaries from a list fetched when the widget is first shown.
 * The combo box is rebuilt from three inputs: the fetched catalogue, the stored setting and the
 * active language. A pick is written to the settings, whose change signal is tied to a rebuild, so
 * the setting and not the combo box holds the choice. Until a catalogue arrives, a single disabled
 * entry stands for the device default.
 */
#include "widgets/summary_model_picker.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "settings/settings_service.h"
#include "summary/model_naming.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace mebrix::widgets {

using namespace Qt::StringLiterals;
using l10n::L;

SummaryModelPicker::SummaryModelPicker(
    transport::PinnedConnection connection, settings::SettingsService& settings, QWidget* parent)
    : QWidget(parent)
    , m_client(std::move(connection), summary::SummaryClient::kDefaultTimeout)
    , m_settings(settings)
    , m_label(new QLabel(this))
    , m_combo(new QComboBox(this))
    , m_note(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_label);
    layout->addWidget(m_combo);
    layout->addWidget(m_note);
    m_label->setBuddy(m_combo);
    m_note->setWordWrap(true);
    m_note->setProperty("muted", true);
    // The app's fonts are sized in pixels; their point size reads -1, and scaling that one warns.
    QFont small = m_note->font();
    // Pixel sizes are whole numbers: 13 becomes 11.7 and is rounded to 12, with 1 as the least.
    if (small.pixelSize() > 0)
        small.setPixelSize(std::max(1, int(std::lround(small.pixelSize() * 0.9))));
    else
        small.setPointSizeF(small.pointSizeF() * 0.9);
    m_note->setFont(small);

    // activated comes from the user's picks, not from setCurrentIndex, so a rebuild does not write
    // the setting.
    connect(m_combo, &QComboBox::activated, this, &SummaryModelPicker::choose);
    connect(&m_settings, &settings::SettingsService::summaryModelChanged, this, &SummaryModelPicker::rebuild);
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &SummaryModelPicker::rebuild);
    rebuild();
}

void SummaryModelPicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing the widget again starts no second request.
    if (!m_loadStarted) {
        m_loadStarted = true;
        load();
    }
}

QCoro::Task<> SummaryModelPicker::load()
{
    // The picker can be destroyed while the request is pending. This guard tells so after the
    // wait, before any member is touched, and the coroutine's own copy of the client outlives the
    // picker.
    const QPointer<SummaryModelPicker> self(this);
    const summary::SummaryClient client = m_client;
    auto call = client.listModels();
    summary::ModelCatalog catalog = co_await std::move(call);
    if (!self)
        co_return;
    m_catalog = std::move(catalog);
    rebuild();
}

void SummaryModelPicker::rebuild()
{
    const L& texts = L::active();
    m_label->setText(texts.text(u"Modell für Zusammenfassungen"_s, u"Model for summaries"_s));
    m_rebuilding = true;
    m_combo->clear();
    if (!m_catalog) {
        m_combo->addItem(texts.text(u"Standard des Geräts"_s, u"Device default"_s));
        m_combo->setEnabled(false);
    } else {
        const QList<summary::SummaryModelItem> items = summary::summaryModelItems(*m_catalog, texts);
        const std::optional<QString> selected
            = summary::summaryModelValueIn(*m_catalog, m_settings.summaryModel());
        // Entry 0 stays selected if no item has the selected value.
        int current = 0;
        for (const summary::SummaryModelItem& item : items) {
            const int index = m_combo->count();
            // An item without a value stores an invalid QVariant, which choose turns back into an
            // empty setting.
            m_combo->addItem(item.label, item.value ? QVariant(*item.value) : QVariant());
            if (item.detail)
                m_combo->setItemData(index, *item.detail, Qt::ToolTipRole);
            if (item.value == selected)
                current = index;
        }
        m_combo->setCurrentIndex(current);
        m_combo->setEnabled(m_catalog->hasChoice());
    }
    m_rebuilding = false;
    // No catalogue yet counts as usable, so the note does not report a missing list while it is
    // still loading.
    const bool listUsable = !m_catalog || m_catalog->hasChoice();
    m_note->setText(listUsable
            ? texts.text(
                u"Größere Modelle schreiben genauer und brauchen länger. Die Liste kommt vom Gerät."_s,
                u"Larger models write more accurately and take longer. The list comes from the device."_s)
            : texts.text(u"Modellliste nicht abrufbar, es wird das Standardmodell des Geräts verwendet."_s,
                u"The model list is not available, the device default will be used."_s));
}

void SummaryModelPicker::choose(int index)
{
    if (m_rebuilding || !m_catalog || !m_catalog->hasChoice() || index < 0)
        return;
    const QVariant value = m_combo->itemData(index);
    m_settings.setSummaryModel(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
}

} // namespace mebrix::widgets
