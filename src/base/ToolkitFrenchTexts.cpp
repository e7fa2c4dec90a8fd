/*
 * Answers Qt translation lookups from a fixed table of context, source and French triples. A hit
 * needs an exact match on both the context and the untranslated source text. Any other request
 * gets a null QString, which Qt reads as "no translation here" and passes on to the other
 * installed translators.
 */
#include "base/ToolkitFrenchTexts.h"

#include <cstring>

namespace {

struct Text {
    const char* context;
    const char* source;
    const char* french;
};

// Searched linearly on every lookup. Each context and source pair appears once, so the order of
// the rows does not change any answer.
const Text kTexts[] = {
    {"QAbstractFileIconProvider", "Folder", "Dossier"},
    {"QAbstractFileIconProvider", "Drive", "Lecteur"},
    {"QAbstractFileIconProvider", "File", "Fichier"},
    {"QAbstractFileIconProvider", "%1 File", "Fichier %1"},
    {"QAbstractFileIconProvider", "Shortcut", "Raccourci"},
    {"QAbstractFileIconProvider", "Alias", "Alias"},
    {"QFileSystemModel",
     "<b>The name \"%1\" cannot be used.</b><p>Try using another name, with fewer characters or "
     "no punctuation marks.",
     "<b>Le nom « %1 » ne peut pas être utilisé.</b><p>Essayez un autre nom, plus court ou sans "
     "signe de ponctuation."},
};

} // namespace

ToolkitFrenchTexts::ToolkitFrenchTexts(QObject* parent) : QTranslator(parent) {}

QString ToolkitFrenchTexts::translate(const char* context, const char* sourceText, const char*,
                                      int) const
{
    // Qt may pass a null context or source. Answering null here avoids handing a null pointer to
    // strcmp.
    if (!context || !sourceText)
        return QString();
    for (const Text& t : kTexts) {
        // The comparison is byte for byte on the raw source text, before any argument is
        // substituted. So "%1 File" matches only as written, and the caller fills %1 into the
        // French result afterwards.
        if (std::strcmp(t.context, context) == 0 && std::strcmp(t.source, sourceText) == 0)
            return QString::fromUtf8(t.french);
    }
    return QString();
}
