#pragma once

#include <QWidget>

class QPushButton;

namespace mebrix::screens {

// Step "searching": the lively face while the network is searched, and a way out to manual entry.
class SearchingBody final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchingBody)
public:
    explicit SearchingBody(QWidget* parent = nullptr);

    void retranslate();
    QPushButton* manualButton() const { return m_manual; }

Q_SIGNALS:
    void manualRequested();

private:
    QPushButton* m_manual;
};

} // namespace mebrix::screens
