/*
 * Turns start-up input into plain results: a command line into a request, version values into a
 * verdict, and errors or settings files into message texts. Nothing is shown or opened here; the
 * caller acts on what comes back. parseArguments leads the command-line part: it uses
 * pathOfCommandLineText when a quote is left in the argument, asks the file system about the name,
 * and makes the path absolute only after that test passes.
 */
#include "StartupRules.h"
#include "common/ErrorHandling.h"
#include "common/FileName.h"
#include <QDir>
#include <QFileInfo>
#include <climits>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace startup {

std::optional<QString> pathOfCommandLineText(const QString &commandLine)
{
    if (commandLine.contains(u'"')) {
        // One quoted path splits into exactly three parts with empty outer ones: "a b.txt" in
        // quotes gives nothing, a b.txt, nothing. Text after the closing quote leaves the last
        // part filled and is refused. A bare pair of quotes passes as an empty path, which
        // parseArguments reports as not found.
        const QStringList parts = commandLine.split(u'"');
        if (parts.size() != 3 || !parts.front().isEmpty() || !parts.back().isEmpty())
            return std::nullopt;
        return parts[1];
    }
    if (commandLine.split(u' ').size() != 1)
        return std::nullopt;
    return commandLine;
}

namespace {

// The path from the current folder, its ".." left for the file system: "lnk/.." is the folder above
// where lnk leads, not the folder lnk is in. Only "." steps and doubled separators go, which mean
// the same either way.
QString fullPathAsGiven(const QString &path)
{
    QString full = path;
    if (!full.startsWith(u'/')) {
        char cwd[PATH_MAX];
        // The bytes from getcwd go through decodeName, so a folder name Qt cannot represent
        // survives; Qt's own answer serves when getcwd fails.
        const QString here = ::getcwd(cwd, sizeof cwd) ? filenames::decodeName(QByteArray(cwd)) : QDir::currentPath();
        full = here + u'/' + full;
    }
    // For example, /data/./in//lnk/../f.txt becomes /data/in/lnk/../f.txt.
    QStringList parts = full.split(u'/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return u'/' + parts.join(u'/');
}

}  // namespace

CommandLine parseArguments(const QStringList &arguments)
{
    CommandLine result;
    if (arguments.isEmpty())
        return result;

    // Fills the shared result and returns it, so each refusal ends parsing in one statement.
    const auto refuse = [&](const QString &text) {
        result.kind = CommandLine::Kind::BadParameter;
        result.message = u'[' + text + QStringLiteral("] は ﾊﾟﾗﾒﾀ 指定が不正です");
        return result;
    };
    if (arguments.size() > 1)
        return refuse(arguments.join(u' '));

    QString path = arguments.front();
    if (path.contains(u'"')) {
        const std::optional<QString> quoted = pathOfCommandLineText(path);
        if (!quoted)
            return refuse(path);
        path = *quoted;
    }

    // The name may hold bytes Qt cannot name (filenames::decodeName): the file is asked for by them.
    // A name that is missing, or a folder, is not found; a named pipe, a device or a socket is there,
    // and goes on to the take-in, which refuses it for what it is (unopened).
    struct stat st {};
    const QByteArray name = filenames::encodeName(path);
    // An empty path is tested first, so stat is not asked about it. stat follows symbolic links: a
    // link to a file passes, a dangling link counts as not found.
    if (path.isEmpty() || ::stat(name.constData(), &st) != 0 || S_ISDIR(st.st_mode)) {
        result.kind = CommandLine::Kind::NotFound;
        result.message = u'[' + path + u']' + QStringLiteral(" が見つかりません");
        return result;
    }
    result.kind = CommandLine::Kind::TakeIn;
    result.path = fullPathAsGiven(path);
    return result;
}

QString databasePath(const QString &folder)
{
    QString path = folder;
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + DatabaseFileName;
}

namespace {

// Gives a value only for what fits 16 bits, and nothing for null or unreadable input.
std::optional<qint16> asInteger(const QVariant &v)
{
    // A null has to be stopped here, as it could convert to 0, which is a valid minor number.
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    // The range is checked before narrowing: 65541 cast to 16 bits would wrap to 5 and pass for
    // the right major number.
    if (!ok || n < std::numeric_limits<qint16>::min() || n > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return qint16(n);
}

}  // namespace

VersionVerdict checkVersion(const QVariant &version1, const QVariant &version2, const QVariant &version3)
{
    const auto v1 = asInteger(version1), v2 = asInteger(version2), v3 = asInteger(version3);
    if (!v1 || !v2 || !v3)
        return VersionVerdict::Invalid;
    // Revision 100 of 5.0 is valid and so is 211, while 212 and any revision of 5.1 are not: a
    // database newer than the program is turned away.
    if (*v1 == VersionMajor && *v2 == VersionMinor && *v3 >= 0 && *v3 <= VersionRevision)
        return VersionVerdict::Valid;
    return VersionVerdict::Invalid;
}

QString startupErrorText(qint32 number, const QString &description)
{
    // This number replaces the description with a fixed text; other errors keep the one passed in.
    if (number == 484)
        return QStringLiteral("ﾌﾟﾘﾝﾀ が登録されていないか\r\nまたは正しく設定されていません (484)");
    return numberedDescription(NlError(number, QString(), description));
}

QString firstStartNotice()
{
    return QStringLiteral("使用する得意先情報を設定してください。\r\n"
                          "\r\n"
                          " 得意先が未登録の場合は「新規作成」を行ってください\r\n"
                          " 登録済得意先の場合には設定内容を必ず確認してください\r\n"
                          "\r\n"
                          " 起動後に ﾒﾆｭｰ 「設定 - 得意先情報」から、追加/変更することも可能です。\r\n");
}

QString damagedSettingsText(const QString &file, const QString &copy)
{
    QString text = QStringLiteral("設定ファイルに読み取れない行がありました。\r\n"
                                  "読み取れた設定だけを使用します（読み取れない行はそのまま残します）。\r\n"
                                  "\r\n")
        + file + QStringLiteral("\r\n\r\n");
    if (copy.isEmpty())
        text += QStringLiteral("元のファイルの控えを作成できませんでした。");
    else
        text += QStringLiteral("元のファイルの控え:\r\n") + copy;
    return text;
}

// stat looks at the file without opening it, so testing a FIFO cannot block. A path that stat
// cannot find skips the first refusal but is still compared with the database's files.
QString settingsFileRefusal(const QString &path, const QString &databasePath)
{
    struct stat st {};
    if (::stat(filenames::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return QStringLiteral("設定ファイルが通常のファイルではないため、使用できません。\r\n\r\n") + path;
    if (filenames::isDatabaseFile(path, databasePath))
        return QStringLiteral("設定ファイルにデータベースのファイルが指定されているため、使用できません。\r\n\r\n") + path;
    return QString();
}

// The cause is not passed in, so the text asks the user to check both access rights and the disk.
QString unreadableSettingsText(const QString &path)
{
    return QStringLiteral("設定ファイルを読み込めないため、使用できません。\r\n"
                          "ファイルのアクセス権とディスクの状態を確認してください。\r\n\r\n") + path;
}

}  // namespace startup
