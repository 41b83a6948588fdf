#pragma once

class QWidget;

namespace mebrix::widgets {

// Marks a purely decorative widget (face, wave, ornaments): assistive technology skips it.
// Call in the widget's constructor, before anyone asks for its accessible interface.
void markDecorative(QWidget* widget);
bool isDecorative(const QWidget* widget);

} // namespace mebrix::widgets
