#pragma once

#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// Building blocks shared by the app's dialogs, so they all look alike.
namespace mebrix::controls::dialog_parts {

// The card's column with the dialog margins.
QVBoxLayout* column(QWidget* card);
QLabel* title(const QString& text, QWidget* parent);
QLabel* body(const QString& text, QWidget* parent);
// A right-aligned row for the buttons.
QHBoxLayout* buttonRow();

} // namespace mebrix::controls::dialog_parts
