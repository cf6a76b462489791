#pragma once

// Start-up: prepares the application (name, version, fonts, translation) and runs the main window.
int Main(int argc, char *argv[]);

class QTranslator;
// Everything main does before constructing the window, once an application object exists;
// returns the installed translator. Tests call it to start the way the program does.
QTranslator *Prepare();
