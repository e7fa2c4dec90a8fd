/*
 * Writes the tool's texts to the standard streams with raw write calls and reads answers from
 * standard input one byte at a time. A file-wide flag records whether a status line sits at the
 * foot of standard error; out and err erase that line first, so a report line never follows a
 * half-drawn status. readLine waits on standard input and on the StopSignals pipe together, so a
 * stop signal ends a pending question at once.
 */
#include "cli/Console.h"

#include "base/PathRules.h"
#include "cli/StopSignals.h"

#include <QByteArray>
#include <QStringList>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// Set by status() and reset by clearStatus(), so the erase sequence is sent only when a status
// line was drawn.
bool g_statusShown = false;

// Loops because write may take only part of the buffer; an EINTR from a stop signal retries the
// same remaining slice.
void writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A closed pipe or a full disk: the report is lost, the scan goes on to its end.
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace

bool Console::outputIsTerminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

bool Console::errorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

bool Console::inputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

QString Console::lines(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

QString Console::safeLines(const QString& text)
{
    const QStringList pieces = lines(text).split(QLatin1Char('\n'));
    QStringList shown;
    for (const QString& piece : pieces)
        shown << base::PathRules::shownName(piece);
    return shown.join(QLatin1Char('\n'));
}

void Console::clearStatus()
{
    if (!g_statusShown)
        return;
    g_statusShown = false;
    // Carriage return to column 0, then erase to the end of the line, so the next text starts on a
    // blank line.
    writeAll(STDERR_FILENO, QByteArrayLiteral("\r\x1b[K"));
}

void Console::out(const QString& text)
{
    clearStatus();
    writeAll(STDOUT_FILENO, lines(text).toUtf8());
}

void Console::err(const QString& text)
{
    clearStatus();
    writeAll(STDERR_FILENO, lines(text).toUtf8());
}

void Console::status(const QString& text)
{
    g_statusShown = true;
    writeAll(STDERR_FILENO, QByteArrayLiteral("\r") + text.toUtf8() + QByteArrayLiteral("\x1b[K"));
}

std::optional<QChar> Console::ask(const QString& prompt, const QStringList& words)
{
    for (;;) {
        err(prompt);
        const std::optional<QString> reply = readLine();
        if (!reply)
            return std::nullopt;
        const QString answer = reply->trimmed().toLower();
        for (const QString& word : words) {
            // A match is the exact word or its first letter: with the words "oui" and "non", the
            // reply " O " becomes "o" and returns 'o'. Any other reply asks again.
            if (answer == word || answer == word.left(1))
                return word.at(0);
        }
    }
}

std::optional<QString> Console::readLine()
{
    QByteArray line;
    for (;;) {
        if (StopSignals::caught())
            return std::nullopt;
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {StopSignals::wakeFd(), POLLIN, 0}};
        // Without a wake-up pipe (install() not called), only standard input is polled; a timeout
        // of -1 waits without limit.
        const int ready = ::poll(fds, StopSignals::wakeFd() >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        // Tested before the input, so a stop wins when both are ready.
        if (fds[1].revents)
            return std::nullopt;
        if (!fds[0].revents)
            continue;
        // One byte at a time: nothing after the line break is taken from the next answer.
        char c;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return line.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromUtf8(line));
        if (c == '\n')
            return QString::fromUtf8(line);
        line.append(c);
    }
}
