// Values in and out of SQLite: the mapping of its failures to the Jet numbers, binding, names as
// callers write them, and the stored date form.
#include "platform/database/DaoInternal.h"
#include "platform/database/IdList.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace dao {


[[noreturn]] void fail(qint32 number, const QString &source, const QString &text)
{
    throw NlError(number, source, text);
}


// The Jet number for an SQLite failure. The extended code decides; the message separates the
// cases SQLite reports with one code (a length CHECK from any other CHECK, a missing table from a syntax error).
qint32 jetNumber(int extended, const QString &message)
{
    switch (extended) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID:
        return err::DuplicateKey;
    case SQLITE_CONSTRAINT_CHECK:
        return message.contains(QLatin1String("length("), Qt::CaseInsensitive) ? err::TooLong : kValidationRule;
    case SQLITE_CONSTRAINT_NOTNULL:
        return err::NullNotAllowed;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return err::RelatedRecordRequired;
    case SQLITE_IOERR_NOMEM:
        return err::ResourceExceeded;
    default:
        break;
    }
    switch (extended & 0xff) {
    case SQLITE_INTERRUPT:
        return err::Canceled;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return err::Locked;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return err::NotADatabase;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return kCannotOpen;
    case SQLITE_READONLY:
        return kReadOnly;
    case SQLITE_FULL:
        return kDiskFull;
    case SQLITE_NOMEM:
    case SQLITE_TOOBIG:
        return err::ResourceExceeded;
    case SQLITE_IOERR:
        return err::DiskError;
    case SQLITE_MISMATCH:
        return err::TypeMismatch;
    case SQLITE_CONSTRAINT:
        return kValidationRule;
    case SQLITE_RANGE:
        return err::TooFewParameters;
    case SQLITE_ERROR:
        if (message.startsWith(QLatin1String("no such table")) || message.startsWith(QLatin1String("no such view")))
            return err::TableNotFound;
        // An unknown name in a query is taken for a parameter nobody supplied, as the old engine did.
        if (message.startsWith(QLatin1String("no such column")))
            return err::TooFewParameters;
        return err::Syntax;
    default:
        return kReserved;
    }
}

QString failureText(qint32 number, const QString &message)
{
    // What the failure concerns, in the system's own names: "T_Delivery.F00007" of "UNIQUE constraint
    // failed: T_Delivery.F00007", "F00007" of "CHECK constraint failed: length(F00007) <= 23".
    const qsizetype colon = message.indexOf(QLatin1String("failed: "));
    QString subject = colon < 0 ? QString() : message.mid(colon + 8).trimmed();
    static const QRegularExpression lengthCheck(QStringLiteral(R"re(^length\(\s*"?([^")\s]+)"?\s*\))re"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = lengthCheck.match(subject); m.hasMatch())
        subject = m.captured(1);
    const auto text = [&](const QString &what) { return subject.isEmpty() ? what : what + QStringLiteral(" : ") + subject; };
    switch (number) {
    case err::NoCurrentRecord:
        // The row a program was working on is no longer there: another clerk or program deleted it.
        return QStringLiteral("他のﾕｰｻﾞが この ﾃﾞｰﾀ を削除しました");
    case err::DuplicateKey:
        return text(QStringLiteral("同じ値のﾚｺｰﾄﾞが既にあるため保存できません"));
    case err::TooLong:
        return text(QStringLiteral("ﾌｨｰﾙﾄﾞの値が長すぎます"));
    case err::NullNotAllowed:
        return text(QStringLiteral("ﾌｨｰﾙﾄﾞに値が入力されていません"));
    case kValidationRule:
        // A trigger's RAISE carries its author's own words: those stay.
        if (!message.isEmpty() && !message.startsWith(QLatin1String("CHECK constraint failed"))
            && !message.startsWith(QLatin1String("constraint failed")))
            return message;
        return text(QStringLiteral("ﾌｨｰﾙﾄﾞの値が入力規則に合いません"));
    case err::RelatedRecordRequired:
        return QStringLiteral("関連するﾚｺｰﾄﾞがないため保存できません");
    case err::Locked:
        return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ は他のﾕｰｻﾞｰが使用中です");
    case err::NotADatabase:
        return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ が壊れているか、形式を認識できません");
    case kCannotOpen:
        return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ を開けません (ﾌｧｲﾙ または ﾌｫﾙﾀﾞ へのｱｸｾｽ権がありません)");
    case kReadOnly:
        return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ に書き込めません (読み取り専用)");
    case kDiskFull:
        // The same number stands for a value or a statement past its memory bound.
        if (message.contains(QLatin1String("too big")) || message.contains(QLatin1String("out of memory")))
            return QStringLiteral("処理に必要なﾒﾓﾘが不足しています");
        return QStringLiteral("ﾃﾞｨｽｸ に空きがないため ﾃﾞｰﾀﾍﾞｰｽ に書き込めません");
    case err::DiskError:
        return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ の読み書きに失敗しました (ﾃﾞｨｽｸ またはﾈｯﾄﾜｰｸ のｴﾗｰ)");
    case err::TypeMismatch:
        return QStringLiteral("ﾃﾞｰﾀ型が一致しません");
    case err::NoTransaction:
        return QStringLiteral("ﾄﾗﾝｻﾞｸｼｮﾝ を開始せずに ｺﾐｯﾄ または ﾛｰﾙﾊﾞｯｸ しようとしました");
    case err::Canceled:
        return QStringLiteral("処理が中断されました");
    default:
        return message;
    }
}

QString ownStatementFailureText(qint32 number, const QString &message)
{
    // The faults of the data, the file and the engine came through the table already.
    if (number != err::Syntax && number != err::TableNotFound && number != err::TooFewParameters)
        return message;
    // "table T_X already exists (in: CREATE ...)": the name the engine gives, without the statement.
    const QString said = message.section(QStringLiteral(" (in: "), 0, 0).trimmed();
    const auto named = [&](const QString &what, const QString &name) {
        return name.isEmpty() ? what : what + QStringLiteral(" : ") + name;
    };
    const auto after = [&](const QString &lead) { return said.mid(lead.size()).trimmed(); };
    static const QRegularExpression exists(QStringLiteral(R"re(^(?:table|index|view|trigger)\s+"?([^"\s]+)"?\s+already exists)re"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = exists.match(said); m.hasMatch())
        return named(QStringLiteral("更新で作る表または索引が既にあります"), m.captured(1));
    for (const QString &lead : {QStringLiteral("no such table:"), QStringLiteral("no such view:")})
        if (said.startsWith(lead))
            return named(QStringLiteral("更新に必要な表がありません"), after(lead));
    if (said.startsWith(QLatin1String("no such column:")))
        return named(QStringLiteral("更新に必要なﾌｨｰﾙﾄﾞがありません"), after(QStringLiteral("no such column:")));
    if (said.startsWith(QLatin1String("duplicate column name:")))
        return named(QStringLiteral("更新で作るﾌｨｰﾙﾄﾞが既にあります"), after(QStringLiteral("duplicate column name:")));
    if (said.startsWith(QLatin1String("no such collation sequence:")))
        return named(QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ が使う並べ替え順序をこの ﾌﾟﾛｸﾞﾗﾑ は扱えません"),
                     after(QStringLiteral("no such collation sequence:")));
    if (said.startsWith(QLatin1String("no such index:")))
        return named(QStringLiteral("更新に必要な索引がありません"), after(QStringLiteral("no such index:")));
    return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ の構造がこの ﾌﾟﾛｸﾞﾗﾑ の想定と異なります");
}

namespace {

// The disk's failure under the engine, told by what the disk refused and why.
EngineFailure diskFailure(const DiskFault &refusal)
{
    using Call = DiskFault::Call;
    if (refusal.call == Call::ForeignLink)
        return {kCannotOpen, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ のﾌｧｲﾙ [%1] は他の利用者が置いたｼﾝﾎﾞﾘｯｸ ﾘﾝｸのため開けません。管理者に連絡してください")
                                 .arg(QFile::decodeName(refusal.path))};
    if (refusal.error == EROFS)
        return {kReadOnly, readOnlyDiskText()};
    const bool full = refusal.error == ENOSPC || refusal.error == EDQUOT;
    if (full && refusal.call != Call::Read && refusal.call != Call::Lock)
        return {kDiskFull, failureText(kDiskFull)};
    // A read never needs room: a disk that answers a read with "no space" (a thin or network
    // volume out of room) fails to read, which is what the clerk is told.
    const QString why = full ? QStringLiteral("ﾃﾞｨｽｸ が空き不足を返しました") : QStringLiteral("ﾃﾞｨｽｸ またはﾈｯﾄﾜｰｸ のｴﾗｰ");
    switch (refusal.call) {
    case Call::Read:
        return {err::DiskError, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ を読み込めません (%1)").arg(why)};
    case Call::Write:
        return {err::DiskError, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ に書き込めません (%1)").arg(why)};
    case Call::Lock:
        return {err::DiskError, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ をﾛｯｸできません (%1)").arg(why)};
    case Call::Open:
        return {err::DiskError, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ のﾌｧｲﾙ を開けません (%1)").arg(why)};
    case Call::None:
    case Call::ForeignLink:
        break;
    }
    return {err::DiskError, failureText(err::DiskError)};
}

}  // namespace

QString readOnlyDiskText()
{
    return QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ のあるﾃﾞｨｽｸ が読み取り専用になっているため書き込めません");
}

EngineFailure engineFailure(int code, const QString &message, DiskFault refusal)
{
    // A failure that follows a refusal of the disk is the disk's, whatever SQLite named it: a full
    // disk, a disk that became read-only, or a disk (or network) that fails to read, write, open
    // or lock the file.
    if (refusal.error) {
        switch (code & 0xff) {
        case SQLITE_IOERR:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_CANTOPEN:
        case SQLITE_PROTOCOL:
        case SQLITE_BUSY:
        case SQLITE_FULL:
        case SQLITE_READONLY:
            if (code != SQLITE_IOERR_NOMEM)
                return diskFailure(refusal);
            break;
        default:
            break;
        }
    }
    const qint32 number = jetNumber(code, message);
    // Codes that share a number with others, or have none of their own, are told by the code.
    switch (code & 0xff) {
    case SQLITE_ERROR:
    case SQLITE_RANGE:
        // The faults of a statement: the engine names what in the statement is wrong.
        return {number, message};
    case SQLITE_AUTH:
        return {number, QStringLiteral("この操作は許可されていません")};
    case SQLITE_ABORT:
        return {number, QStringLiteral("処理が中止されたため、ﾃﾞｰﾀﾍﾞｰｽ への変更は取り消されました")};
    case SQLITE_SCHEMA:
        return {number, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ の構造が変更されたため処理できません。もう一度実行してください")};
    case SQLITE_PROTOCOL:
        return {err::Locked, failureText(err::Locked)};
    case SQLITE_NOLFS:
        return {number, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ﾌｧｲﾙ が大きすぎるため読み書きできません")};
    case SQLITE_NOMEM:
        return {number, QStringLiteral("処理に必要なﾒﾓﾘが不足しています")};
    case SQLITE_INTERNAL:
    case SQLITE_MISUSE:
    case SQLITE_NOTFOUND:
    case SQLITE_EMPTY:
    case SQLITE_FORMAT:
        return {number, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ の内部ｴﾗｰが発生しました")};
    default:
        break;
    }
    if (code == SQLITE_IOERR_NOMEM)
        return {number, QStringLiteral("処理に必要なﾒﾓﾘが不足しています")};
    const QString text = failureText(number, message);
    // A code no row of the table names still reaches the clerk in these words, with its number.
    if (text == message && number != kValidationRule)
        return {number, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ のｴﾗｰが発生しました (ｺｰﾄﾞ %1)").arg(code)};
    return {number, text};
}

[[noreturn]] void failEngine(int extended, const QString &message, const QString &source, const QString &suffix)
{
    const EngineFailure f = engineFailure(extended, message, takeDiskRefusal());
    // A statement's text helps only with the faults of a statement, not with those of the data or the file.
    fail(f.number, source, f.text == message ? message + suffix : f.text);
}

[[noreturn]] void failSqlite(sqlite3 *db, int rc, const QString &source, const QString &suffix)
{
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    // errmsg may belong to an earlier call when rc came from a step that was reset since; keep rc's meaning.
    const int code = (extended & 0xff) == (rc & 0xff) ? extended : rc;
    if ((code & 0xff) != (extended & 0xff))
        message = QString::fromUtf8(sqlite3_errstr(rc));
    failEngine(code, message, source, suffix);
}

QString quoteIdent(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Bracketed names ("[T_Delivery]") and quoted ones name the same object as the bare name.
QString bareName(const QString &name)
{
    QString n = name.trimmed();
    if (n.size() >= 2 && ((n.startsWith(QLatin1Char('[')) && n.endsWith(QLatin1Char(']')))
                          || (n.startsWith(QLatin1Char('"')) && n.endsWith(QLatin1Char('"')))
                          || (n.startsWith(QLatin1Char('`')) && n.endsWith(QLatin1Char('`')))))
        n = n.mid(1, n.size() - 2);
    return n;
}

// A parameter name as callers write it ("pName", ":pName", "[pName]", "@pName") reduced to "pname".
QString parameterKey(const QString &name)
{
    QString n = bareName(name);
    if (!n.isEmpty() && (n[0] == QLatin1Char(':') || n[0] == QLatin1Char('@') || n[0] == QLatin1Char('$')
                         || n[0] == QLatin1Char('?')))
        n = n.mid(1);
    return bareName(n).toLower();
}

QString decimalText(const Decimal &d)
{
    // Built from the mantissa so that binding needs nothing but the value's own digits.
    const qint64 m = d.mantissa();
    const int scale = d.scale();
    const bool neg = m < 0;
    const quint64 mag = neg ? quint64(0) - quint64(m) : quint64(m);
    QString digits = QString::number(mag);
    if (scale > 0) {
        if (digits.size() <= scale)
            digits = QString(scale - digits.size() + 1, QLatin1Char('0')) + digits;
        digits.insert(digits.size() - scale, QLatin1Char('.'));
    }
    return neg ? QLatin1Char('-') + digits : digits;
}

void bindValue(sqlite3_stmt *st, int index, const QVariant &v)
{
    int rc = SQLITE_OK;
    if (v.isNull()) {
        rc = sqlite3_bind_null(st, index);
    } else if (v.userType() == qMetaTypeId<Decimal>()) {
        const QByteArray t = decimalText(v.value<Decimal>()).toUtf8();
        rc = sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(st, index, v.toBool() ? -1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(st, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(st, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate:
        case QMetaType::QDateTime:
        case QMetaType::QTime: {
            QString text;
            if (v.typeId() == QMetaType::QDate)
                text = toStoredDate(v.toDate());
            else if (v.typeId() == QMetaType::QDateTime)
                text = toStoredDate(v.toDateTime());
            else if (v.toTime().isValid())
                // A time of day alone is the time on day zero, as the old engine kept it.
                text = toStoredDate(QDateTime(QDate(1899, 12, 30), v.toTime()));
            if (text.isEmpty()) {
                rc = sqlite3_bind_null(st, index);
            } else {
                const QByteArray t = text.toUtf8();
                rc = sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
            break;
        }
        case QMetaType::QString: {
            const QString t = v.toString();
            // Never a null pointer: that would bind Null, and empty text is not Null.
            const void *data = t.isEmpty() ? static_cast<const void *>(u"") : static_cast<const void *>(t.utf16());
            rc = sqlite3_bind_text16(st, index, data, int(t.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        failSqlite(sqlite3_db_handle(st), rc, kDatabaseSource);
}

QString tooFewText(int expected)
{
    return QStringLiteral("Too few parameters. Expected %1.").arg(expected);
}

void bindList(sqlite3_stmt *st, const QVariantList &params, const QString &source)
{
    const int count = sqlite3_bind_parameter_count(st);
    if (params.size() < count)
        fail(err::TooFewParameters, source, tooFewText(count - int(params.size())));
    if (params.size() > count)
        fail(err::TooFewParameters, source,
             QStringLiteral("Wrong number of parameters: %1 given, %2 expected.").arg(params.size()).arg(count));
    for (int i = 0; i < count; ++i)
        bindValue(st, i + 1, params[i]);
}

void bindMap(sqlite3_stmt *st, const QVariantMap &named, const QString &source)
{
    QHash<QString, QVariant> byKey;
    for (auto it = named.cbegin(); it != named.cend(); ++it)
        byKey.insert(parameterKey(it.key()), it.value());
    const int count = sqlite3_bind_parameter_count(st);
    int missing = 0;
    for (int i = 1; i <= count; ++i) {
        const char *name = sqlite3_bind_parameter_name(st, i);
        const QString key = name ? parameterKey(QString::fromUtf8(name)) : QString();
        auto it = byKey.constFind(key);
        if (key.isEmpty() || it == byKey.cend())
            ++missing;
        else
            bindValue(st, i, it.value());
    }
    if (missing > 0)
        fail(err::TooFewParameters, source, tooFewText(missing));
}

bool looksLikeSql(const QString &source)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(SELECT|WITH|VALUES|PRAGMA|INSERT|UPDATE|DELETE|REPLACE|CREATE|DROP|ALTER|EXPLAIN)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(source).hasMatch();
}

// Whether a statement may change the schema (the table facts kept by the layer are then read again).
bool isDdl(const QString &sql)
{
    qsizetype i = 0;
    while (i < sql.size() && sql[i].isSpace())
        ++i;
    const QStringView head = QStringView(sql).mid(i, 6);
    return head.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive)
           || head.startsWith(QLatin1String("DROP"), Qt::CaseInsensitive)
           || head.startsWith(QLatin1String("ALTER"), Qt::CaseInsensitive);
}


QString columnText(sqlite3_stmt *st, int i)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, i)) : QString();
}

// ---------------------------------------------------------------------------------------------
// Dates

QString idList(const std::vector<qint32> &ids)
{
    QByteArray text;
    text.reserve(qsizetype(ids.size()) * 8 + 2);
    text += '[';
    char number[16];
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text += ',';
        const int n = std::snprintf(number, sizeof number, "%d", int(ids[i]));
        text.append(number, n);
    }
    text += ']';
    return QString::fromLatin1(text);
}

namespace {

// "yyyy-MM-dd HH:mm:ss" written digit by digit (a date is bound for every row written); a year
// outside 1 to 9999 is left to Qt's own formatting.
QString storedDateText(const QDate &d, const QTime &t)
{
    const int year = d.year();
    if (year < 1 || year > 9999)
        return d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss"));
    QString text(19, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(text.data());
    const auto two = [&o](int v) {
        *o++ = char16_t(u'0' + v / 10);
        *o++ = char16_t(u'0' + v % 10);
    };
    two(year / 100);
    two(year % 100);
    *o++ = u'-';
    two(d.month());
    *o++ = u'-';
    two(d.day());
    *o++ = u' ';
    two(t.hour());
    *o++ = u':';
    two(t.minute());
    *o++ = u':';
    two(t.second());
    return text;
}

}  // namespace

QString toStoredDate(const QDateTime &dt)
{
    if (!dt.isValid())
        return {};
    return storedDateText(dt.date(), dt.time());
}

QString toStoredDate(const QDate &d)
{
    if (!d.isValid())
        return {};
    return storedDateText(d, QTime(0, 0));
}

QString toStoredDate(const QDate &d, const QTime &t)
{
    if (!d.isValid())
        return {};
    return storedDateText(d, t);
}

QDateTime fromStoredDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() < 10)
        return {};
    const QDate date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return {};
    if (t.size() == 10)
        return QDateTime(date, QTime(0, 0));
    if (t[10] != QLatin1Char(' ') && t[10] != QLatin1Char('T'))
        return {};
    QString timeText = t.mid(11);
    const int dot = timeText.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        timeText.truncate(dot);
    QTime time = QTime::fromString(timeText, QStringLiteral("HH:mm:ss"));
    if (!time.isValid())
        time = QTime::fromString(timeText, QStringLiteral("HH:mm"));
    if (!time.isValid())
        return {};
    return QDateTime(date, time);
}

}  // namespace dao
