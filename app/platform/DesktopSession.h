#pragma once
// What the window needs to know of the desktop session it runs in, which differs by platform:
// whether there is a display at all, and where the program's fonts come from.

namespace naru::app {

/// True when Qt has a display to open the window on. On Linux: a display server named in the
/// environment or a platform plugin chosen explicitly (offscreen, vnc, ...); on Windows always.
[[nodiscard]] bool DisplayAvailable();

/// Makes the fonts the window and its report draw with available to Qt. Linux has them from the
/// system's packages; on Windows they are installed beside the program (fonts\*.ttf). Call once
/// the application object exists.
void LoadProgramFonts();

}  // namespace naru::app
