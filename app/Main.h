#pragma once

// Start-up: prepares the application (name, version, fonts, translation) and runs the main
// window, or hands the start's request to the instance already running on the library.
// `sampleCourse` is the build's sample package for a new library (empty: none).
int Main(int argc, char *argv[], const char *sampleCourse = "");

class QTranslator;
// Everything main does before constructing the window, once an application object exists;
// returns the installed translator. Tests call it to start the way the program does.
QTranslator *Prepare();

// The high-DPI settings of start-up, made before the application object exists: the window
// follows the desktop's text scale. Tests call it to scale the way the program does.
void FollowDesktopScale();
