#pragma once

namespace Platform {

// The text scale the desktop asks for (1.5 for 150 %), or 0 when it names none. On X11 it is
// the resource "Xft.dpi" over 96, which desktops set from their scaling setting; macOS scales
// whole screens and names none. Needs no application object: start-up reads it before one exists.
double DesktopTextScale();

}
