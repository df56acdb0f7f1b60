/*
 * Looks up and stores single values in an ini file by working on its list of raw lines, with no
 * parsed model and nothing kept between calls. Reading and writing share the same line splitter
 * and the same tests for a header or key line, so both agree on what matches. A lookup takes no
 * lock. A store holds the lock from before its read until the new file is in place, and changes or
 * adds only the lines it needs.
 */
#include "platform/registry/ProfileFile.h"
#include "platform/registry/FileReplace.h"
#include "common/SjisText.h"

#include <QList>

#include <optional>

namespace profile {
namespace {

QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t'))
        ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t'))
        --e;
    return s.mid(b, e - b);
}

// The file's lines as stored, without their line ends; none for a missing file. Nothing for a file
// that is there but cannot be read whole: it reads as holding no key, and is not written over.
std::optional<QList<QByteArray>> readLines(const QString &path)
{
    const safefile::WholeFile file = safefile::readWhole(path);
    if (file.status == safefile::ReadStatus::Missing)
        return QList<QByteArray>();
    if (file.status != safefile::ReadStatus::Read)
        return std::nullopt;
    QList<QByteArray> lines = file.bytes.split('\n');
    // A closing line end makes split yield one empty piece more: "a\r\n" gives "a\r" and "". Left
    // in, it would add a blank line at every write.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

// "[name]": the section's name; nullopt for any other line.
std::optional<QString> sectionOf(const QByteArray &line)
{
    const QString text = trimBlanks(sjis::decode(line));
    if (!text.startsWith(u'['))
        return std::nullopt;
    // Without a closing bracket the rest of the line is the name. For "[ab]" close is 3, so two
    // characters are taken from position 1.
    const qsizetype close = text.indexOf(u']');
    return trimBlanks(text.mid(1, close < 0 ? -1 : close - 1));
}

// "key=value": the key; nullopt for comments, blank lines and lines without "=".
std::optional<QString> keyOf(const QByteArray &line, QString *value = nullptr)
{
    const QString text = sjis::decode(line);
    const QString trimmed = trimBlanks(text);
    if (trimmed.isEmpty() || trimmed.startsWith(u';'))
        return std::nullopt;
    // The first "=" divides the line, so "a=b=c" is key "a" with value "b=c".
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    if (value)
        *value = trimBlanks(text.mid(eq + 1));
    return trimBlanks(text.left(eq));
}

bool same(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

QString readString(const QString &path, const QString &section, const QString &key,
                   const QString &defaultValue, int bufferBytes)
{
    const QString wantSection = trimBlanks(section), wantKey = trimBlanks(key);
    bool inSection = false;
    std::optional<QString> found;
    for (const QByteArray &line : readLines(path).value_or(QList<QByteArray>())) {
        if (const auto name = sectionOf(line)) {
            if (found)
                break;
            inSection = same(*name, wantSection);
            continue;
        }
        QString value;
        if (inSection) {
            if (const auto k = keyOf(line, &value); k && same(*k, wantKey)) {
                found = value;
                break;
            }
        }
    }
    // The default is cut to the buffer as well. A size of 0 or less gives a limit of 0 bytes, not
    // a negative one.
    return sjis::leftBytes(found.value_or(defaultValue), qMax(0, bufferBytes - 1));
}

bool writeString(const QString &path, const QString &section, const QString &key, const QString &value)
{
    // This comes before the lock because the lock file lies in the same folder, which may still
    // have to be made.
    if (!safefile::mayReplace(path))
        return false;
    safefile::FileLock lock(path);
    if (!lock.held())
        return false;

    std::optional<QList<QByteArray>> read = readLines(path);
    if (!read)
        return false;
    QList<QByteArray> &lines = *read;
    const QString wantSection = trimBlanks(section), wantKey = trimBlanks(key);
    const QByteArray newLine = sjis::encode(wantKey + u'=' + value);
    qsizetype sectionLine = -1, lastInSection = -1, keyLine = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionOf(lines[i])) {
            if (sectionLine >= 0)
                break;
            if (same(*name, wantSection))
                sectionLine = lastInSection = i;
            continue;
        }
        if (sectionLine < 0)
            continue;
        // Blank lines don't move the insertion point. With the header at 4, keys at 5 and 6 and a
        // blank at 7, a new key goes in at 7 and the blank stays below it.
        if (!trimBlanks(sjis::decode(lines[i])).isEmpty())
            lastInSection = i;
        if (const auto k = keyOf(lines[i]); k && same(*k, wantKey)) {
            keyLine = i;
            break;
        }
    }
    if (keyLine >= 0)
        lines[keyLine] = newLine;
    else if (sectionLine >= 0)
        lines.insert(lastInSection + 1, newLine);
    else
        lines << sjis::encode(u'[' + wantSection + u']') << newLine;

    QByteArray bytes;
    // Every line gets CR LF here, including those that were stored with a bare LF or had no line
    // end.
    for (const QByteArray &l : lines)
        bytes += l + "\r\n";
    return safefile::replaceFile(path, bytes);
}

}  // namespace profile
