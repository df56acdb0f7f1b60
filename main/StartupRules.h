#pragma once
// The rules of the start-up that need no window: what the command line asks for, where the database
// file is, and whether a database's newest version row fits this program.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace startup {

// The program's own version; a database is accepted when its newest version row carries the same
// major and minor numbers and a revision from 0 to this one.
inline constexpr int VersionMajor = 5;
inline constexpr int VersionMinor = 0;
inline constexpr int VersionRevision = 211;
// The description the program gives itself (title of the about box, the second-start message).
inline const QString FileDescription = QStringLiteral("Nalo");

// The error that a refused database raises: the automation object-error base, source "OpenDatabase".
inline constexpr qint32 DatabaseErrorNumber = qint32(0x80040000u);   // -2147221504
inline const QString DatabaseErrorSource = QStringLiteral("OpenDatabase");
inline const QString NoVersionTableText = QStringLiteral("Nalo データベースを確認できません");
inline const QString NoVersionRowText = QStringLiteral("Nalo データベースのバージョンを確認できません");
inline const QString BadVersionText = QStringLiteral("Nalo データベースのバージョンが不正です");

// What the command line asks for.
struct CommandLine {
    enum class Kind { Interactive, TakeIn, BadParameter, NotFound };
    Kind kind = Kind::Interactive;
    QString path;      // TakeIn: the path given, from the current folder when relative (".." kept)
    QString message;   // BadParameter, NotFound: the text to show (style 48, CommandLineTitle)
};
inline const QString CommandLineTitle = QStringLiteral("Nalo - 自動取り込み");

// The path that one command-line text names, by the rules of a Windows command line: with a double
// quote it must be exactly one quoted path, without one it must hold no blank. Nothing when refused.
std::optional<QString> pathOfCommandLineText(const QString &commandLine);

// The program's arguments (without the program name) as the system split them. None: interactive.
// One: the data file (a blank inside it means the caller quoted it); an argument that still holds a
// double quote is read by the text rule above. More than one: refused, the command line shown as the
// arguments joined by blanks. The file must exist and not be a folder (a folder counts as missing);
// a named pipe, a device or a socket is handed on, and the take-in refuses it for what it is. The
// arguments are the bytes given, as filenames::decodeName holds them, so a name in any bytes is found.
CommandLine parseArguments(const QStringList &arguments);

// Full path of the database file in a folder (the folder's own trailing separator is not doubled).
QString databasePath(const QString &folder);
inline const QString DatabaseFileName = QStringLiteral("Nalo5.MDB");

// Verdict on the newest version row. Valid when the numbers are major, minor and a revision from 0
// to ours; numbers that cannot be read as 16-bit integers count as a wrong version.
enum class VersionVerdict { Valid, Invalid };
VersionVerdict checkVersion(const QVariant &version1, const QVariant &version2, const QVariant &version3);

// The text the start-up error handler shows for an error: the printer message for 484, else the
// description followed by " (", the number in decimal and ")".
QString startupErrorText(qint32 number, const QString &description);
inline const QString StartupErrorTitle = QStringLiteral("Nalo - 起動時ｴﾗｰ...");

// The notice shown before the customer list when a command-line start is also the first start.
QString firstStartNotice();
inline const QString FirstStartTitle = QStringLiteral("得意先情報 - 初期設定");

// The notice for a settings file that held lines the program could not read: what was kept, and
// where the file as found was copied (copy empty: no copy could be made).
QString damagedSettingsText(const QString &file, const QString &copy);

// Why the start cannot use a settings file: it is there but no regular file (a FIFO, a folder, a
// device: reading it could wait for ever), or it is the database file or one of its companion files
// (writing it would destroy the database, and any descriptor of it closed would drop the database's
// locks). Empty when the file may be used (a missing one is made at the first write). Shown with
// style 16 and StartupErrorTitle; the start ends.
QString settingsFileRefusal(const QString &path, const QString &databasePath);

// The message for a settings file that is there but cannot be read (no permission, an I/O error): it
// is never taken for a missing one, which would start as a first start (machine tree) or on defaults
// with every setting's write refused (user tree). Shown with style 16 and StartupErrorTitle; the start
// ends.
QString unreadableSettingsText(const QString &path);

}  // namespace startup
