#pragma once

class QLineEdit;
class QWidget;

/// Text fields are drawn by Qt's style, which reads the palette; these
/// follow the Theme scheme of the widget's own place (a snapshot or a row may force one).
namespace FieldColors {

/// Text, placeholder and selection colours of a plain text field, set when they differ.
void apply(QLineEdit *edit);

} // namespace FieldColors
