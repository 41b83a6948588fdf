#pragma once

class QPushButton;

namespace mebrix::screens {

// Busy state of a button: disabled, with a small turning arc in place of its icon (a still arc
// under reduced motion). Not busy gives the icon back and enables it again.
void setButtonBusy(QPushButton* button, bool busy);
bool isButtonBusy(const QPushButton* button);

} // namespace mebrix::screens
