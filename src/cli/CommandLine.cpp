/*
 * Turns the program arguments into a CommandLine. It chooses help, version, a usage error, a
 * windowless scan, a restore of the last scan, or else the window, optionally with one folder.
 * Arguments are read left to right. --help and --version return at once, and the first error
 * returns a fresh value holding only a French reason. After the loop, cross-checks reject options
 * that do not fit the chosen action. Mode names are mapped both ways, and the usage, version and
 * help texts are built.
 */
#include "cli/CommandLine.h"

#include "base/PathRules.h"

#include <QFile>

#include <optional>

namespace {

// The toolkit's own options that take a value, and those that do not: the window passes them on.
const QStringList kToolkitWithValue{QStringLiteral("-platform"),
                                    QStringLiteral("-platformpluginpath"),
                                    QStringLiteral("-platformtheme"),
                                    QStringLiteral("-plugin"),
                                    QStringLiteral("-style"),
                                    QStringLiteral("-stylesheet"),
                                    QStringLiteral("-display"),
                                    QStringLiteral("-geometry"),
                                    QStringLiteral("-qwindowgeometry"),
                                    QStringLiteral("-qwindowicon"),
                                    QStringLiteral("-qwindowtitle"),
                                    QStringLiteral("-session"),
                                    QStringLiteral("-name"),
                                    QStringLiteral("-title")};
// Toolkit flags are passed to the window unchanged. The entries in kToolkitWithValue also take the
// next argument with them.
const QStringList kToolkitFlags{QStringLiteral("-reverse"), QStringLiteral("-nograb"),
                                QStringLiteral("-dograb"), QStringLiteral("-sync")};

// Starts from a fresh CommandLine, so no option parsed before the error survives into the result.
CommandLine usageError(const QString& reason)
{
    CommandLine line;
    line.action = CommandLine::Action::UsageError;
    line.error = reason;
    return line;
}

// Puts a name between French guillemets, in the shown form of file names.
QString quoted(const QString& text)
{
    return QStringLiteral("« %1 »").arg(base::PathRules::shownName(text));
}

} // namespace

// Matching ignores case. For example "Modéré" lowercases to "modéré" and gives 1. An unknown or
// empty text gives -1, which parse turns into a usage error.
int CommandLine::modeFromText(const QString& text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("0") || t == QLatin1String("rapide"))
        return 0;
    if (t == QLatin1String("1") || t == QLatin1String("modere") || t == QStringLiteral("modéré"))
        return 1;
    if (t == QLatin1String("2") || t == QLatin1String("approfondi"))
        return 2;
    return -1;
}

// Any value other than 0 or 1, out of range included, is named approfondi.
QString CommandLine::modeName(int mode)
{
    switch (mode) {
    case 0:
        return QStringLiteral("rapide");
    case 1:
        return QStringLiteral("modere");
    default:
        return QStringLiteral("approfondi");
    }
}

// argv[0] is skipped. QFile::decodeName converts each argument the way the system encodes file
// names.
CommandLine CommandLine::parse(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    return parse(arguments);
}

CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine line;
    bool scan = false;
    bool restore = false;
    bool movesGiven = false;
    QString movesOption;
    QStringList scanOnly;
    QStringList positional;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // An argument is positional after "--", when it does not start with '-', or when it is a
        // lone "-".
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Returns at once, dropping the options before it and ignoring the rest. So "--help
        // --bogus" gives help, while "--bogus --help" stops at --bogus with an error.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            line = CommandLine();
            line.action = Action::Help;
            return line;
        }
        if (arg == QLatin1String("--version")) {
            line = CommandLine();
            line.action = Action::Version;
            return line;
        }
        // Single-dash arguments are only toolkit options; "-h" was caught above. A toolkit option
        // that takes a value also consumes the next argument.
        if (!arg.startsWith(QLatin1String("--"))) {
            if (kToolkitFlags.contains(arg)) {
                line.toolkitArguments << arg;
                continue;
            }
            if (kToolkitWithValue.contains(arg)) {
                if (i + 1 >= arguments.size())
                    return usageError(
                        QStringLiteral("l'option %1 demande une valeur").arg(quoted(arg)));
                line.toolkitArguments << arg << arguments[++i];
                continue;
            }
            return usageError(QStringLiteral("option inconnue %1").arg(quoted(arg)));
        }
        // --name=value or --name value.
        QString name = arg;
        std::optional<QString> inlineValue;
        // For example "--mode=1" gives name "--mode" and inline value "1". An empty inline value,
        // as in "--mask=", is a value all the same.
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0) {
            name = arg.left(eq);
            inlineValue = arg.mid(eq + 1);
        }
        // Without an inline value this consumes the next argument, even one that starts with '-'.
        // So "--mask --auto" sets the mask to "--auto".
        const auto value = [&]() -> std::optional<QString> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };
        // Only "--name=value" can put a value on a flag. A following argument is never taken as a
        // flag's value.
        const auto noValue = [&]() { return !inlineValue; };
        if (name == QLatin1String("--scan")) {
            const std::optional<QString> v = value();
            if (!v || v->isEmpty())
                return usageError(QStringLiteral("l'option « --scan » demande un dossier"));
            // A second --scan is rejected rather than letting the later folder win.
            if (scan)
                return usageError(QStringLiteral("l'option « --scan » est donnée deux fois"));
            scan = true;
            line.folder = *v;
        } else if (name == QLatin1String("--mode")) {
            const std::optional<QString> v = value();
            if (!v)
                return usageError(QStringLiteral("l'option « --mode » demande une valeur "
                                                 "(rapide, modere ou approfondi)"));
            line.mode = modeFromText(*v);
            if (line.mode < 0)
                return usageError(QStringLiteral("mode inconnu %1 (rapide, modere, approfondi, "
                                                 "ou 0, 1, 2)")
                                      .arg(quoted(*v)));
            // Remembered so that, after the loop, these options can be refused when --scan is
            // missing.
            scanOnly << name;
        } else if (name == QLatin1String("--mask")) {
            const std::optional<QString> v = value();
            if (!v)
                return usageError(QStringLiteral("l'option « --mask » demande un masque"));
            line.mask = *v;
            scanOnly << name;
        } else if (name == QLatin1String("--auto") || name == QLatin1String("--dry-run") ||
                   name == QLatin1String("--interactive")) {
            if (!noValue())
                return usageError(
                    QStringLiteral("l'option %1 ne prend pas de valeur").arg(quoted(name)));
            const Moves moves = name == QLatin1String("--auto")      ? Moves::Auto
                                : name == QLatin1String("--dry-run") ? Moves::DryRun
                                                                     : Moves::Interactive;
            // Repeating the same option is accepted. Two different ones conflict, and both are
            // named in the error.
            if (movesGiven && moves != line.moves)
                return usageError(QStringLiteral("les options %1 et %2 s'excluent")
                                      .arg(quoted(movesOption), quoted(name)));
            movesGiven = true;
            movesOption = name;
            line.moves = moves;
            scanOnly << name;
        } else if (name == QLatin1String("--json")) {
            if (!noValue())
                return usageError(QStringLiteral("l'option « --json » ne prend pas de valeur"));
            line.json = true;
        } else if (name == QLatin1String("--restore-last")) {
            if (!noValue())
                return usageError(
                    QStringLiteral("l'option « --restore-last » ne prend pas de valeur"));
            restore = true;
        } else if (name == QLatin1String("--yes")) {
            if (!noValue())
                return usageError(QStringLiteral("l'option « --yes » ne prend pas de valeur"));
            line.yes = true;
        } else {
            return usageError(QStringLiteral("option inconnue %1").arg(quoted(name)));
        }
    }

    // Mutual exclusions are checked only after the whole list is read, so an option's position
    // does not matter.
    if (scan && restore)
        return usageError(QStringLiteral("« --scan » et « --restore-last » s'excluent"));
    if (!scan && !scanOnly.isEmpty())
        return usageError(
            QStringLiteral("l'option %1 ne va qu'avec « --scan »").arg(quoted(scanOnly.first())));
    if (!restore && line.yes)
        return usageError(QStringLiteral("l'option « --yes » ne va qu'avec « --restore-last »"));
    if (!scan && !restore && line.json)
        return usageError(
            QStringLiteral("l'option « --json » ne va qu'avec « --scan » ou « --restore-last »"));
    // Toolkit options are meant for the window alone. With --scan or --restore-last they are
    // reported as unknown.
    if ((scan || restore) && !line.toolkitArguments.isEmpty())
        return usageError(
            QStringLiteral("option inconnue %1").arg(quoted(line.toolkitArguments.first())));
    if ((scan || restore) && !positional.isEmpty())
        return usageError(QStringLiteral("argument en trop %1").arg(quoted(positional.first())));
    // For the window, at most one folder. For example "a b" is refused, naming "b".
    if (positional.size() > 1)
        return usageError(QStringLiteral("un seul dossier peut être ouvert, %1 en trop")
                              .arg(quoted(positional[1])));
    // When neither scan nor restore is set, the action keeps its default and the single positional
    // argument, if any, becomes the folder.
    if (scan)
        line.action = Action::Scan;
    else if (restore)
        line.action = Action::RestoreLast;
    else if (!positional.isEmpty())
        line.folder = positional.first();
    return line;
}

// Used both for parse errors and for the errors CliScan and CliRestore find later, through a
// CommandLine built just to carry the message.
QString CommandLine::usageText() const
{
    return QStringLiteral("twindrop : %1\nEssayez « twindrop --help » pour plus d'informations.\n")
        .arg(error);
}

QString CommandLine::versionText()
{
    // TWINDROP_VERSION must be a string literal, because it is joined to the text at compile time.
    return QStringLiteral("twindrop " TWINDROP_VERSION "\n");
}

QString CommandLine::helpText()
{
    // The exit codes listed here match the statuses returned by CliScan::exec and
    // CliRestore::exec.
    return QStringLiteral(
        "Utilisation : twindrop [DOSSIER]\n"
        "  ou : twindrop --scan DOSSIER [--mode MODE] [--mask MASQUE]\n"
        "                [--auto | --dry-run | --interactive] [--json]\n"
        "  ou : twindrop --restore-last [--yes] [--json]\n"
        "\n"
        "Trouve les courriels en double d'un dossier et les place dans la corbeille.\n"
        "Sans option, ouvre la fenêtre, sur DOSSIER s'il est donné.\n"
        "\n"
        "Analyse sans fenêtre :\n"
        "      --scan DOSSIER      analyse DOSSIER sans ouvrir de fenêtre\n"
        "      --mode MODE         rapide (0), modere (1) ou approfondi (2) ; par défaut,\n"
        "                          celui de la configuration de la fenêtre\n"
        "      --mask MASQUE       n'analyse que les fichiers dont le nom commence par\n"
        "                          MASQUE (* et ? permis, ; sépare plusieurs masques)\n"
        "      --auto              place chaque doublon dans la corbeille (mode automatique)\n"
        "      --dry-run           ne déplace rien et dit ce qui irait à la corbeille\n"
        "                          (par défaut)\n"
        "      --interactive       demande pour chaque doublon : oui, non ou annuler\n"
        "                          (il faut un terminal)\n"
        "      --json              écrit le compte rendu en JSON sur la sortie standard\n"
        "\n"
        "Annuler une analyse :\n"
        "      --restore-last      remet en place les fichiers que la dernière analyse a\n"
        "                          placés dans la corbeille, après confirmation\n"
        "      --yes               sans demander de confirmation\n"
        "\n"
        "  -h, --help              affiche cette aide et quitte\n"
        "      --version           affiche la version et quitte\n"
        "\n"
        "Ctrl+C (ou SIGTERM) arrête l'analyse comme Échap dans la fenêtre : le déplacement en\n"
        "cours s'achève avec ses vérifications, puis le bilan est écrit.\n"
        "\n"
        "Code de sortie :\n"
        "  0    l'analyse est allée à son terme (ou s'est arrêtée sur « annuler »), ou la\n"
        "       restauration a été faite\n"
        "  1    elle n'a pas pu avoir lieu (dossier absent ou illisible, configuration ou\n"
        "       journal en défaut)\n"
        "  2    erreur d'utilisation\n"
        "  130  arrêtée par Ctrl+C (SIGINT)\n"
        "  143  arrêtée par SIGTERM\n"
        "\n"
        "Voir aussi : man twindrop\n");
}
