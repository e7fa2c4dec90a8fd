/*
 * Builds the mail folders the benchmarks scan: French test mails made from a seeded generator,
 * optionally given a base64 attachment, turned into bytes in one of six encodings and written out,
 * plus renamed copies of some of them. Each generated mail is rebuilt from its own seed, 1000 +
 * its number, so a copy gets the same text as its original without any text being kept. Which
 * originals get copied comes from a generator seeded 42, so the same arguments give the same
 * folder on every run. Folders can also be filled from real mail files, and regularFilesIn lists a
 * folder's plain files.
 */
#include "MailCorpus.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QStringConverter>
#include <QStringList>

namespace {

const QStringList kWords = {
    QStringLiteral("bonjour"), QStringLiteral("réunion"),      QStringLiteral("été"),
    QStringLiteral("facture"), QStringLiteral("déjà"),         QStringLiteral("à"),
    QStringLiteral("Noël"),    QStringLiteral("prévu"),        QStringLiteral("où"),
    QStringLiteral("ça"),      QStringLiteral("œuvre"),        QStringLiteral("5 €"),
    QStringLiteral("merci"),   QStringLiteral("demain"),       QStringLiteral("le"),
    QStringLiteral("la"),      QStringLiteral("des"),          QStringLiteral("pièce"),
    QStringLiteral("jointe"),  QStringLiteral("cordialement"), QStringLiteral("Très"),
    QStringLiteral("message"), QStringLiteral("envoyé"),       QStringLiteral("reçu")};

} // namespace

QString makeMail(QRandomGenerator& random, int index)
{
    QString mail;
    mail += QStringLiteral("From: Jean Dupont <jean.dupont%1@example.fr>\n").arg(index % 97);
    mail += QStringLiteral("To: equipe@example.fr\n");
    mail += QStringLiteral("Subject: Re: Réunion n°%1 prévue à Noël\n").arg(index);
    mail += QStringLiteral("Date: Tue, %1 Dec 2023 10:%2:00 +0100\n")
                .arg(1 + index % 28)
                .arg(index % 60, 2, 10, QLatin1Char('0'));
    mail += QStringLiteral("Message-ID: <%1.%2@example.fr>\n").arg(index).arg(random.generate());
    mail += QStringLiteral("Content-Type: text/plain; charset=utf-8\n\n");
    const int lines = 40 + int(random.bounded(60));
    for (int line = 0; line < lines; ++line) {
        if (line > lines / 2)
            mail += QStringLiteral("> ");
        const int words = 6 + int(random.bounded(8));
        for (int w = 0; w < words; ++w) {
            if (w > 0)
                mail += QLatin1Char(' ');
            mail += kWords[int(random.bounded(kWords.size()))];
        }
        mail += QLatin1Char('\n');
    }
    mail += QStringLiteral("-- \nJean\n");
    return mail;
}

QString withAttachment(QRandomGenerator& random, const QString& mail)
{
    // Byte count is always a multiple of 4, from 4096 up to 61436, so fillRange can fill it as
    // whole 32-bit words.
    QByteArray data(4 * (1024 + qsizetype(random.bounded(14 * 1024))), Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    const QByteArray base64 = data.toBase64();
    QString result = mail;
    result += QStringLiteral("\n--frontiere\nContent-Type: application/pdf; name=\"piece.pdf\"\n"
                             "Content-Transfer-Encoding: base64\n\n");
    // Base64 is wrapped at 76 characters per line, the last line possibly shorter.
    for (qsizetype at = 0; at < base64.size(); at += 76)
        result += QString::fromLatin1(base64.mid(at, 76)) + QLatin1Char('\n');
    result += QStringLiteral("--frontiere--\n");
    return result;
}

QByteArray encode(const QString& mail, int form)
{
    QString text = mail;
    // Form 7 picks case 1, so consecutive indexes cycle through the six forms.
    switch (form % 6) {
    case 0:
        return text.toUtf8();
    case 1:
        return QByteArray("\xEF\xBB\xBF") + text.replace(QLatin1Char('\n'), "\r\n").toUtf8();
    case 2: {
        QByteArray bytes("\xFF\xFE");
        text.replace(QLatin1Char('\n'), "\r\n");
        // UTF-16 code units are copied as they sit in memory, two bytes each, after the FF FE
        // mark.
        bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return bytes;
    }
    case 3: {
        QByteArray bytes("\xFE\xFF");
        // Each UTF-16 unit is written high byte first; this form keeps LF line breaks unchanged.
        for (QChar c : text) {
            bytes.append(char(c.unicode() >> 8));
            bytes.append(char(c.unicode() & 0xFF));
        }
        return bytes;
    }
    case 4:
        return text.replace(QLatin1Char('\n'), "\r").toUtf8();
    default: {
        QStringEncoder toWindows("windows-1252");
        return toWindows(text);
    }
    }
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed open or a short write ends the whole process, so callers never check a result.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

namespace {

const QStringList kStems = {"facture", "reunion", "Re ",  "LE projet", "commande", "vacances",
                            "rapport", "budget",  "Noel", "agenda",    "contrat",  "photos"};

QString mailNumber(int i, bool attachments)
{
    QRandomGenerator random(quint32(1000 + i));
    const QString mail = makeMail(random, i);
    return attachments ? withAttachment(random, mail) : mail;
}

} // namespace

void fillMailFolder(const QString& folder, int mails, int duplicates, bool attachments)
{
    // Only mails - duplicates files are generated; the rest of the count is copies of them.
    const int originals = mails - duplicates;
    for (int i = 0; i < originals; ++i) {
        // For example, i = 13 gives "reunion 13.eml", since stems repeat every 12 files.
        const QString name = QStringLiteral("%1 %2.eml").arg(kStems[i % kStems.size()]).arg(i);
        writeFile(folder + "/" + name, encode(mailNumber(i, attachments), i));
    }
    QRandomGenerator random(42);
    for (int d = 0; d < duplicates; ++d) {
        const int i = int(random.bounded(originals));
        const QString name =
            QStringLiteral("%1 copie %2.eml").arg(kStems[i % kStems.size()]).arg(d);
        // With attachments a copy uses form i, the original's own, so its bytes are identical.
        // Otherwise it uses form d + 1, which may or may not land on the original's form modulo 6.
        writeFile(folder + "/" + name, encode(mailNumber(i, attachments), attachments ? i : d + 1));
    }
}

bool fillFromRealMails(const QString& folder, const QString& source, int mails, int duplicates)
{
    QStringList names = QDir(source).entryList(QDir::Files, QDir::Name);
    names.removeIf([](const QString& name) { return name.endsWith(QLatin1String(".json")); });
    if (names.isEmpty())
        return false;
    const int originals = mails - duplicates;
    // Index i wraps over the sorted names. With 3 files, i = 7 reads the second one and prefixes
    // "X-Repeat: 2". An unreadable file gives empty bytes.
    auto mailBytes = [&](int i) {
        QFile file(source + "/" + names[i % names.size()]);
        QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // A repeat is another message: real mails differ by their headers.
        if (i >= names.size())
            bytes.prepend("X-Repeat: " + QByteArray::number(i / names.size()) + "\n");
        return bytes;
    };
    for (int i = 0; i < originals; ++i)
        writeFile(folder + QStringLiteral("/mail %1.eml").arg(i), mailBytes(i));
    QRandomGenerator random(42);
    for (int d = 0; d < duplicates; ++d) {
        const int i = int(random.bounded(originals));
        QByteArray bytes = mailBytes(i);
        if (d % 2)
            bytes.replace("\r\n", "\n").replace("\n", "\r\n");
        writeFile(folder + QStringLiteral("/mail %1 copie %2.eml").arg(i).arg(d), bytes);
    }
    return true;
}

QStringList regularFilesIn(const QString& folder)
{
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        bool regular = entry->d_type == DT_REG;
        // Some file systems do not fill d_type. The fstatat fallback does not follow links, so
        // symlinks are left out, as they are when d_type is reported.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info;
            regular = ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISREG(info.st_mode);
        }
        if (regular)
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    // readdir gives no order; sorting makes the list stable between runs. A folder that cannot be
    // opened gives an empty list.
    names.sort();
    return names;
}
