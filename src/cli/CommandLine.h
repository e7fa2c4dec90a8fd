#pragma once

#include <QString>
#include <QStringList>

// What the program was asked on its command line, decided before any application object exists:
// the window (on a folder, or as before), or a run without a window.
class CommandLine {
public:
    enum class Action { Window, Help, Version, Scan, RestoreLast, UsageError };
    enum class Moves { DryRun, Auto, Interactive };

    static CommandLine parse(const QStringList& arguments);
    static CommandLine parse(int argc, char** argv);

    Action action = Action::Window;
    // The window's folder, or the folder to scan.
    QString folder;
    // -1: the one the settings name.
    int mode = -1;
    QString mask;
    Moves moves = Moves::DryRun;
    bool json = false;
    bool yes = false;
    // The one-line reason of a usage error.
    QString error;
    // What the window's toolkit reads itself (-platform, -style, ...), in order.
    QStringList toolkitArguments;

    // The help text, in French.
    static QString helpText();
    static QString versionText();
    // The usage error's two lines: the reason and the hint to --help.
    QString usageText() const;
    // A mode as given to --mode, -1 when it names none.
    static int modeFromText(const QString& text);
    static QString modeName(int mode);
};
