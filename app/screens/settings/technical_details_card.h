#pragma once

#include "screens/settings_cards/card_frame.h"
#include "transport/pinned_connection.h"

class QCheckBox;
class QGridLayout;
class QLabel;

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

// "Für die IT-Betreuung": what IT staff ask for when a connection fails (address, the name
// presented in TLS, the pinned fingerprint, where the two logs are) and the switch that writes the
// audio tracks of a recording for troubleshooting. Collapsed until opened.
class TechnicalDetailsCard final : public SettingsCardFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TechnicalDetailsCard)
public:
    explicit TechnicalDetailsCard(transport::PinnedConnection connection, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    controls::AppButton* toggleButton() const { return m_toggle; }
    QCheckBox* audioTracksSwitch() const { return m_tracks; }
    // The value shown in a row: "address", "certificateName", "fingerprint", "discoveryLog",
    // "requestLog", "folder".
    QLabel* value(const QString& row) const;
    // Whether the row is shown (the folder row only while the switch is on).
    bool isRowShown(const QString& row) const;

    // "AB:CD:…" in two lines of 16 pairs, as `openssl x509 -fingerprint` prints it.
    static QString groupedFingerprint(const QString& fingerprint);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    // The log paths appear with the first line written: read again whenever shown.
    void refreshValues();
    QLabel* addRow(QGridLayout* grid, const QString& key, bool mono = false);

    transport::PinnedConnection m_connection;
    bool m_expanded = false;
    controls::AppButton* m_toggle;
    QWidget* m_details;
    QGridLayout* m_rows;
    QCheckBox* m_tracks;
    QLabel* m_tracksText;
};

} // namespace mebrix::screens
