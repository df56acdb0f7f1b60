#include "JetCondition.h"
#include "common/NlError.h"
#include "platform/database/Dao.h"
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <vector>

namespace Jorv_DataView {

namespace {

const QString kSource = QStringLiteral("viewDelivery");

[[noreturn]] void refuse(const QString &description)
{
    throw NlError(ConditionErrorNumber, kSource, description);
}

enum class Tok { Space, Text, Date, Word, Bracket, Number, Op };

struct Token {
    Tok kind;
    QString text;   // as written (for Text: the value; for Date: the stored date text)
};

QString parseDateLiteral(const QString &raw)
{
    const QString s = raw.trimmed();
    static const QRegularExpression ymd(
        QStringLiteral(R"(^(\d{4})[/-](\d{1,2})[/-](\d{1,2})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    static const QRegularExpression mdy(
        QStringLiteral(R"(^(\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    int y = 0, m = 0, d = 0;
    QRegularExpressionMatch match = ymd.match(s);
    if (match.hasMatch()) {
        y = match.captured(1).toInt();
        m = match.captured(2).toInt();
        d = match.captured(3).toInt();
    } else {
        match = mdy.match(s);
        if (!match.hasMatch())
            refuse(QStringLiteral("任意条件の日付が正しくありません : #") + raw + u'#');
        m = match.captured(1).toInt();
        d = match.captured(2).toInt();
        y = match.captured(3).toInt();
    }
    const QDate date(y, m, d);
    const QTime time(match.captured(4).isEmpty() ? 0 : match.captured(4).toInt(),
                     match.captured(5).isEmpty() ? 0 : match.captured(5).toInt(),
                     match.captured(6).isEmpty() ? 0 : match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        refuse(QStringLiteral("任意条件の日付が正しくありません : #") + raw + u'#');
    return dao::toStoredDate(QDateTime(date, time));
}

std::vector<Token> tokenize(const QString &s)
{
    std::vector<Token> out;
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            while (i < n && s[i].isSpace())
                ++i;
            out.push_back({Tok::Space, QStringLiteral(" ")});
        } else if (c == u'"' || c == u'\'') {
            QString value;
            int j = i + 1;
            bool closed = false;
            while (j < n) {
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) {   // a doubled quote is one quote
                        value += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                value += s[j++];
            }
            if (!closed)
                refuse(QStringLiteral("任意条件の文字列が閉じていません"));
            out.push_back({Tok::Text, value});
            i = j + 1;
        } else if (c == u'#') {
            const int close = s.indexOf(u'#', i + 1);
            if (close < 0)
                refuse(QStringLiteral("任意条件の日付が閉じていません"));
            out.push_back({Tok::Date, parseDateLiteral(s.mid(i + 1, close - i - 1))});
            i = close + 1;
        } else if (c == u'[') {
            const int close = s.indexOf(u']', i + 1);
            if (close < 0 || close == i + 1)
                refuse(QStringLiteral("任意条件の項目名が正しくありません"));
            out.push_back({Tok::Bracket, s.mid(i + 1, close - i - 1)});
            i = close + 1;
        } else if (c.isDigit() && c.unicode() < 128) {
            int j = i;
            while (j < n && s[j].isDigit() && s[j].unicode() < 128)
                ++j;
            if (j < n && s[j] == u'.') {
                ++j;
                while (j < n && s[j].isDigit() && s[j].unicode() < 128)
                    ++j;
            }
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                int k = j + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-'))
                    ++k;
                if (k < n && s[k].isDigit()) {
                    j = k;
                    while (j < n && s[j].isDigit())
                        ++j;
                }
            }
            out.push_back({Tok::Number, s.mid(i, j - i)});
            i = j;
        } else if (c.isLetter() || c == u'_') {
            int j = i;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'_'))
                ++j;
            out.push_back({Tok::Word, s.mid(i, j - i)});
            i = j;
        } else {
            const QString two = s.mid(i, 2);
            if (two == QStringLiteral("--") || two == QStringLiteral("/*") || two == QStringLiteral("*/"))
                refuse(QStringLiteral("任意条件に使用できない文字があります : ") + two);
            if (two == QStringLiteral("<>") || two == QStringLiteral("<=") || two == QStringLiteral(">=")) {
                out.push_back({Tok::Op, two});
                i += 2;
                continue;
            }
            static const QString singles = QStringLiteral("()<>=+-*/,.&");
            if (!singles.contains(c))
                refuse(QStringLiteral("任意条件に使用できない文字があります : ") + c);
            out.push_back({Tok::Op, QString(c)});
            ++i;
        }
    }
    return out;
}

// Words that begin or belong to statements which change data or the schema, or reach outside
// the one query: none of them has a place in a condition.
bool isRefusedWord(const QString &upper, bool beforeParen)
{
    static const QSet<QString> words = {
        QStringLiteral("INSERT"),   QStringLiteral("UPDATE"),  QStringLiteral("DELETE"),
        QStringLiteral("DROP"),     QStringLiteral("CREATE"),  QStringLiteral("ALTER"),
        QStringLiteral("ATTACH"),   QStringLiteral("DETACH"),  QStringLiteral("PRAGMA"),
        QStringLiteral("VACUUM"),   QStringLiteral("REINDEX"), QStringLiteral("ANALYZE"),
        QStringLiteral("BEGIN"),    QStringLiteral("COMMIT"),  QStringLiteral("ROLLBACK"),
        QStringLiteral("SAVEPOINT"), QStringLiteral("RELEASE"), QStringLiteral("INTO"),
        QStringLiteral("TRANSACTION"), QStringLiteral("LOAD_EXTENSION"),
        // A common table expression can recurse without end.
        QStringLiteral("WITH"),     QStringLiteral("RECURSIVE"),
        // Functions that make values as large as they are asked to.
        QStringLiteral("RANDOMBLOB"), QStringLiteral("ZEROBLOB"), QStringLiteral("PRINTF"),
        QStringLiteral("FORMAT"),
    };
    if (upper == QStringLiteral("REPLACE"))   // the text function is fine, the statement is not
        return !beforeParen;
    return words.contains(upper);
}


// A part of a translated function: fixed SQL text, or one of the call's arguments.
struct Piece {
    QString text;
    int arg = -1;
};

[[noreturn]] void refuseArguments(const QString &function)
{
    refuse(QStringLiteral("任意条件の関数の引数が正しくありません : ") + function);
}

// A Format pattern of dates and times ("yyyy/mm/dd", "yymmdd", "hh:nn") as pieces over argument 0:
// zero-padded parts through strftime, the others as numbers; every other character stands for itself.
std::vector<Piece> datePatternPieces(const QString &pattern)
{
    QString p = pattern;
    if (p.compare(QStringLiteral("Short Date"), Qt::CaseInsensitive) == 0)
        p = QStringLiteral("yyyy/mm/dd");
    std::vector<Piece> pieces;
    QString literal;
    const auto join = [&] {
        if (!pieces.empty())
            pieces.push_back({QStringLiteral(" || ")});
    };
    const auto flushLiteral = [&] {
        if (literal.isEmpty())
            return;
        join();
        pieces.push_back({literal, -2});   // -2: a literal, bound as a parameter
        literal.clear();
    };
    const auto part = [&](const char *code, bool padded) {
        flushLiteral();
        join();
        const QString fmt = QStringLiteral("strftime('%1', ").arg(QLatin1String(code));
        if (padded) {
            pieces.push_back({fmt});
            pieces.push_back({QString(), 0});
            pieces.push_back({QStringLiteral(")")});
        } else {
            pieces.push_back({QStringLiteral("CAST(") + fmt});
            pieces.push_back({QString(), 0});
            pieces.push_back({QStringLiteral(") AS INTEGER)")});
        }
    };
    bool afterHour = false;
    for (int i = 0; i < p.size();) {
        const QChar c = p[i].toLower();
        int run = 1;
        while (i + run < p.size() && p[i + run].toLower() == c)
            ++run;
        if (c == u'y' && (run == 4 || run == 2)) {
            if (run == 4) {
                part("%Y", true);
            } else {
                flushLiteral();
                join();
                pieces.push_back({QStringLiteral("substr(strftime('%Y', ")});
                pieces.push_back({QString(), 0});
                pieces.push_back({QStringLiteral("), 3)")});
            }
            afterHour = false;
        } else if ((c == u'm' || c == u'n') && run <= 2) {
            const bool minute = c == u'n' || afterHour;
            part(minute ? "%M" : "%m", run == 2);
            afterHour = false;
        } else if (c == u'd' && run <= 2) {
            part("%d", run == 2);
            afterHour = false;
        } else if (c == u'h' && run <= 2) {
            part("%H", run == 2);
            afterHour = true;
        } else if (c == u's' && run <= 2) {
            part("%S", run == 2);
            afterHour = false;
        } else if (c.isLetter() && c.unicode() < 128) {
            refuse(QStringLiteral("任意条件の Format には日付の書式だけが指定できます : ") + pattern);
        } else {
            literal += p.mid(i, run);
        }
        i += run;
    }
    flushLiteral();
    if (std::none_of(pieces.cbegin(), pieces.cend(), [](const Piece &p) { return p.arg == 0; }))
        refuse(QStringLiteral("任意条件の Format には日付の書式だけが指定できます : ") + pattern);
    return pieces;
}

class Translator {
public:
    explicit Translator(const std::vector<Token> &tokens) : m_tokens(tokens) {}

    // Translates tokens [from, to) into SQL with its parameters in text order.
    SqlCondition range(size_t from, size_t to)
    {
        SqlCondition out;
        int depth = 0;
        bool likePending = false;    // the last word was Like: a text literal after it is a pattern
        for (size_t k = from; k < to; ++k) {
            const Token &t = m_tokens[k];
            switch (t.kind) {
            case Tok::Space:
                out.sql += u' ';
                continue;
            case Tok::Text:
                out.sql += u'?';
                out.params << (likePending ? QVariant(likePatternToGlob(t.text)) : QVariant(t.text));
                break;
            case Tok::Date:
                out.sql += u'?';
                out.params << t.text;
                break;
            case Tok::Bracket: {
                QString name = t.text;
                name.replace(u'"', QStringLiteral("\"\""));
                out.sql += u'"' + name + u'"';
                break;
            }
            case Tok::Number:
                out.sql += t.text;
                break;
            case Tok::Op:
                if (t.text == QStringLiteral("(")) {
                    ++depth;
                } else if (t.text == QStringLiteral(")")) {
                    if (--depth < 0)
                        refuse(QStringLiteral("任意条件のかっこの対応が正しくありません"));
                }
                out.sql += t.text == QStringLiteral("&") ? QStringLiteral("||") : t.text;
                break;
            case Tok::Word: {
                const QString upper = t.text.toUpper();
                const size_t nextIndex = nextSignificant(k + 1, to);
                const Token *next = nextIndex < to ? &m_tokens[nextIndex] : nullptr;
                const bool beforeParen = next && next->kind == Tok::Op && next->text == QStringLiteral("(");
                if (beforeParen && isJetFunction(upper)) {
                    k = jetFunction(t.text, nextIndex, to, out);
                    break;
                }
                if (isRefusedWord(upper, beforeParen))
                    refuse(QStringLiteral("任意条件に使用できない語があります : ") + t.text);
                if (upper == QStringLiteral("TRUE")) {
                    out.sql += QStringLiteral("-1");
                } else if (upper == QStringLiteral("FALSE")) {
                    out.sql += QStringLiteral("0");
                } else if (upper == QStringLiteral("LIKE")) {
                    if (next && next->kind == Tok::Text) {
                        out.sql += QStringLiteral("GLOB");
                        likePending = true;
                        continue;
                    }
                    out.sql += t.text;
                } else if (upper == QStringLiteral("MOD")) {
                    out.sql += u'%';
                } else if (beforeParen && upper == QStringLiteral("MID")) {
                    out.sql += QStringLiteral("substr");
                } else if (beforeParen && upper == QStringLiteral("LEN")) {
                    out.sql += QStringLiteral("length");
                } else if (beforeParen && upper == QStringLiteral("UCASE")) {
                    out.sql += QStringLiteral("upper");
                } else if (beforeParen && upper == QStringLiteral("LCASE")) {
                    out.sql += QStringLiteral("lower");
                } else {
                    out.sql += t.text;
                }
                break;
            }
            }
            likePending = false;
        }
        if (depth != 0)
            refuse(QStringLiteral("任意条件のかっこの対応が正しくありません"));
        return out;
    }

private:
    size_t nextSignificant(size_t from, size_t to) const
    {
        for (size_t k = from; k < to; ++k)
            if (m_tokens[k].kind != Tok::Space)
                return k;
        return to;
    }

    bool isOp(size_t k, const char *op) const
    {
        return m_tokens[k].kind == Tok::Op && m_tokens[k].text == QLatin1String(op);
    }

    static bool isJetFunction(const QString &upper)
    {
        static const QSet<QString> names = {
            QStringLiteral("DATE"),  QStringLiteral("NOW"),   QStringLiteral("LEFT"),  QStringLiteral("RIGHT"),
            QStringLiteral("INSTR"), QStringLiteral("YEAR"),  QStringLiteral("MONTH"), QStringLiteral("DAY"),
            QStringLiteral("ISNULL"), QStringLiteral("VAL"),  QStringLiteral("FORMAT"),
        };
        return names.contains(upper);
    }

    // The Jet functions whose SQLite form differs in more than the name. open is the index of "(";
    // returns the index of the matching ")".
    size_t jetFunction(const QString &name, size_t open, size_t to, SqlCondition &out)
    {
        size_t close = to;
        std::vector<std::pair<size_t, size_t>> argRanges;
        int depth = 0;
        size_t argStart = open + 1;
        for (size_t k = open + 1; k < to; ++k) {
            if (isOp(k, "(")) {
                ++depth;
            } else if (isOp(k, ")")) {
                if (depth-- == 0) {
                    close = k;
                    break;
                }
            } else if (depth == 0 && isOp(k, ",")) {
                argRanges.emplace_back(argStart, k);
                argStart = k + 1;
            }
        }
        if (close == to)
            refuse(QStringLiteral("任意条件のかっこの対応が正しくありません"));
        if (nextSignificant(argStart, close) < close || !argRanges.empty())
            argRanges.emplace_back(argStart, close);

        std::vector<SqlCondition> args;
        for (const auto &[from, end] : argRanges) {
            SqlCondition arg = range(from, end);
            arg.sql = arg.sql.trimmed();
            if (arg.sql.isEmpty())
                refuseArguments(name);
            arg.sql = u'(' + arg.sql + u')';
            args.push_back(arg);
        }
        const auto expect = [&](size_t count) {
            if (args.size() != count)
                refuseArguments(name);
        };
        const auto put = [&](const std::vector<Piece> &pieces) {
            out.sql += u'(';
            for (const Piece &p : pieces) {
                if (p.arg >= 0) {
                    out.sql += args[size_t(p.arg)].sql;
                    out.params += args[size_t(p.arg)].params;
                } else if (p.arg == -2) {
                    out.sql += u'?';
                    out.params << p.text;
                } else {
                    out.sql += p.text;
                }
            }
            out.sql += u')';
        };

        const QString upper = name.toUpper();
        if (upper == QStringLiteral("DATE")) {
            // Stored dates carry their time, 00:00:00 for a date alone.
            expect(0);
            put({{QStringLiteral("date('now', 'localtime') || ' 00:00:00'")}});
        } else if (upper == QStringLiteral("NOW")) {
            expect(0);
            put({{QStringLiteral("datetime('now', 'localtime')")}});
        } else if (upper == QStringLiteral("LEFT")) {
            // Parts of a text compare without case, as the text itself does.
            expect(2);
            put({{QStringLiteral("substr(")}, {QString(), 0}, {QStringLiteral(", 1, ")}, {QString(), 1},
                 {QStringLiteral(") COLLATE NOCASE")}});
        } else if (upper == QStringLiteral("RIGHT")) {
            expect(2);
            put({{QStringLiteral("substr(")}, {QString(), 0}, {QStringLiteral(", max(length(")}, {QString(), 0},
                 {QStringLiteral(") - ")}, {QString(), 1}, {QStringLiteral(" + 1, 1)) COLLATE NOCASE")}});
        } else if (upper == QStringLiteral("INSTR")) {
            // Text compares without case, as everywhere in the system.
            if (args.size() == 2) {
                put({{QStringLiteral("instr(lower(")}, {QString(), 0}, {QStringLiteral("), lower(")}, {QString(), 1},
                     {QStringLiteral("))")}});
            } else {
                expect(3);
                put({{QStringLiteral("CASE WHEN instr(lower(substr(")}, {QString(), 1}, {QStringLiteral(", ")}, {QString(), 0},
                     {QStringLiteral(")), lower(")}, {QString(), 2}, {QStringLiteral(")) > 0 THEN instr(lower(substr(")},
                     {QString(), 1}, {QStringLiteral(", ")}, {QString(), 0}, {QStringLiteral(")), lower(")}, {QString(), 2},
                     {QStringLiteral(")) + ")}, {QString(), 0}, {QStringLiteral(" - 1 ELSE 0 END")}});
            }
        } else if (upper == QStringLiteral("YEAR") || upper == QStringLiteral("MONTH") || upper == QStringLiteral("DAY")) {
            expect(1);
            const QString code = upper == QStringLiteral("YEAR") ? QStringLiteral("%Y")
                               : upper == QStringLiteral("MONTH") ? QStringLiteral("%m") : QStringLiteral("%d");
            put({{QStringLiteral("CAST(strftime('") + code + QStringLiteral("', ")}, {QString(), 0},
                 {QStringLiteral(") AS INTEGER)")}});
        } else if (upper == QStringLiteral("ISNULL")) {
            // True is -1, as Yes/No columns hold it.
            expect(1);
            put({{QStringLiteral("-(")}, {QString(), 0}, {QStringLiteral(" IS NULL)")}});
        } else if (upper == QStringLiteral("VAL")) {
            expect(1);
            put({{QStringLiteral("CAST(")}, {QString(), 0}, {QStringLiteral(" AS NUMERIC)")}});
        } else {   // FORMAT, with a date pattern only
            expect(2);
            const size_t p = nextSignificant(argRanges[1].first, argRanges[1].second);
            if (m_tokens[p].kind != Tok::Text || nextSignificant(p + 1, argRanges[1].second) != argRanges[1].second)
                refuse(QStringLiteral("任意条件の Format には日付の書式だけが指定できます"));
            const std::vector<Piece> pieces = datePatternPieces(m_tokens[p].text);
            args.resize(1);
            put(pieces);
        }
        return close;
    }

    const std::vector<Token> &m_tokens;
};

}  // namespace

SqlCondition translateFreeCondition(const QString &text)
{
    const std::vector<Token> tokens = tokenize(text);
    const bool any = std::any_of(tokens.cbegin(), tokens.cend(), [](const Token &t) { return t.kind != Tok::Space; });
    if (!any)
        return {};
    SqlCondition out = Translator(tokens).range(0, tokens.size());
    out.sql = u'(' + out.sql.trimmed() + u')';
    out.typed = true;
    return out;
}

}  // namespace Jorv_DataView
