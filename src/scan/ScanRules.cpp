/*
 * Two checks over folder names and name lists: whether a scan may start, and whether the list it
 * walks was replaced.
 */
#include "scan/ScanRules.h"

bool ScanRules::foldersAgree(const QString& mainFolder, const QString& candidateFolder,
                             const QString& fieldText, const QString& chosenText,
                             const QString& chosenFolder)
{
    // An empty main folder never agrees, even when every other value matches.
    return !mainFolder.isEmpty() && fieldText == chosenText && mainFolder == chosenFolder &&
           candidateFolder == mainFolder;
}

bool ScanRules::listChanged(const QString& scannedFolder, const QStringList& scannedNames,
                            const QString& folderNow, const QStringList& namesNow)
{
    // QStringList equality compares element by element, so a new order counts as a change.
    return folderNow != scannedFolder || namesNow != scannedNames;
}
