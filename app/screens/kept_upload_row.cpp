/*
 * Builds a text line with an upload button beside it, installs the layout on the caller's host and
 * keeps the button's label in the active language. The host owns both widgets; the returned struct
 * only points at them, and its text line is still empty for the caller to fill.
 */
#include "screens/kept_upload_row.h"

#include "controls/app_button.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "theme/mebrix_typography.h"

#include <QHBoxLayout>
#include <QLabel>

namespace mebrix::screens {

using namespace Qt::StringLiterals;

KeptUploadRow makeKeptUploadRow(
    QWidget* host, const QString& uploadName, QMargins margins, std::function<void()> upload)
{
    KeptUploadRow row { new QLabel(host),
        new controls::AppButton(QString(), controls::AppButtonVariant::secondary, host) };
    row.label->setFont(theme::MebrixTypography::font(theme::TextStyle::BodyMedium));
    row.label->setTextFormat(Qt::PlainText);
    row.label->setWordWrap(true);
    row.upload->setObjectName(uploadName);
    row.upload->setAction(std::move(upload));
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(margins);
    layout->setSpacing(12);
    layout->addWidget(row.label, 1, Qt::AlignVCenter);
    layout->addWidget(row.upload, 0, Qt::AlignVCenter);
    controls::AppButton* button = row.upload;
    const auto label
        = [button] { button->setLabel(l10n::L::pick(u"Aufs Gerät hochladen"_s, u"Upload to the device"_s)); };
    label();
    // The button is the context object, so the connection ends with it. The lambda captures the
    // button's pointer and not `row`, which is a local.
    QObject::connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, button, label);
    return row;
}

} // namespace mebrix::screens
