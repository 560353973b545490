#pragma once

class QLineEdit;
class QWidget;

/// Text fields and check boxes are drawn by Qt's style, which reads the palette; these
/// follow the Theme scheme of the widget's own place (a snapshot or a row may force one).
namespace FieldColors {

/// Text, placeholder and selection colours of a plain text field, set when they differ.
void apply(QLineEdit *edit);

/// Label and box colours of a check box, set when they differ.
void applyToCheckBox(QWidget *checkBox);

} // namespace FieldColors
