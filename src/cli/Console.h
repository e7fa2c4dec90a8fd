#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The terminal, or whatever stands for it: standard output for the report, standard error for
// progress and warnings, standard input for answers. Texts are written whole, in UTF-8, with
// "\n" for every line break of the tool's own texts.
class Console {
public:
    static bool outputIsTerminal();
    static bool errorIsTerminal();
    static bool inputIsTerminal();

    static void out(const QString& text);
    static void err(const QString& text);
    // A line that stays at the foot of standard error and is written over; cleared before any
    // other text goes to standard error or output.
    static void status(const QString& text);
    static void clearStatus();

    // One line of standard input, without its line break; nothing at its end or once a stop was
    // asked (StopSignals), which ends the wait at once.
    static std::optional<QString> readLine();
    // Asks on standard error until the answer is one of the words or its first letter, in any
    // case: the word's first letter, or nothing as readLine() gives nothing.
    static std::optional<QChar> ask(const QString& prompt, const QStringList& words);

    // A text of the tool (CR LF line breaks) as a terminal shows it.
    static QString lines(const QString& text);
    // The same for a text that may hold names: no control character but the line break reaches
    // the terminal, so that a name can neither move the cursor nor send it commands.
    static QString safeLines(const QString& text);
};
