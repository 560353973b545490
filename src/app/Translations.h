#pragma once

#include <QLocale>

/// Ostrel's texts and Qt's own (the stock buttons of dialogs) in the user's language, where a
/// translation exists; English otherwise.
namespace Translations {

/// Installs the translators for `locale` on the application; call once, after the
/// QApplication exists. Returns whether Ostrel's own texts are translated.
bool install(const QLocale &locale = QLocale());

} // namespace Translations
