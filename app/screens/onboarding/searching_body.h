#pragma once

#include "controls/app_button.h"

#include <QWidget>

namespace mebrix::screens {

// Step "searching": the lively face while the network is searched, and a way out to manual entry.
class SearchingBody final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchingBody)
public:
    explicit SearchingBody(QWidget* parent = nullptr);

    void retranslate();
    controls::AppButton* manualButton() const { return m_manual; }

Q_SIGNALS:
    void manualRequested();

private:
    controls::AppButton* m_manual;
};

} // namespace mebrix::screens
