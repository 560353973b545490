#pragma once

/// Colours, fonts and metrics shared by the panel and the editor.
namespace Theme {

/// Makes the font files in the data folders' "Fonts" available to this process.
void registerFonts();

} // namespace Theme
