#pragma once

#include <QIcon>
#include <QString>

// The program's icon: the icon theme's "twindrop", else the drawing bundled in the program.
QIcon ApplicationIcon();
// The desktop entry's name and the window icon, which docks and task bars match the window by.
void SetDesktopIdentity();

// The program once the application object exists: the toolkit's French texts, the application
// style, the main window and the message loop. Returns the process's exit code; a style that is
// embedded but cannot be loaded is reported and ends the program with 1 before any window shows.
// A folder given (from the command line) is opened as if dropped on the folder field.
int RunTwindrop(const QString& folder = QString());
