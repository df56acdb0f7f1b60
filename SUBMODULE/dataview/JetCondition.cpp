#include "JetCondition.h"
#include "common/NlError.h"
#include "platform/database/Dao.h"
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <vector>

namespace Jorv_DataView {

namespace {

const QString kSource = QStringLiteral("viewDelivery");

[[noreturn]] void refuse(const QString &description)
{
    throw NlError(ConditionErrorNumber, kSource, description);
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// One character of a list, or a range of two, as GLOB class members matching both cases.
QString classMembers(const QString &content)
{
    QString out;
    for (int i = 0; i < content.size(); ++i) {
        const QChar c = content[i];
        if (i + 2 < content.size() && content[i + 1] == u'-') {
            const QChar e = content[i + 2];
            out += c;
            out += u'-';
            out += e;
            const bool lower = c >= u'a' && c <= u'z' && e >= u'a' && e <= u'z';
            const bool upper = c >= u'A' && c <= u'Z' && e >= u'A' && e <= u'Z';
            if (lower || upper) {
                out += lower ? c.toUpper() : c.toLower();
                out += u'-';
                out += lower ? e.toUpper() : e.toLower();
            }
            i += 2;
            continue;
        }
        out += c;
        if (isAsciiLetter(c))
            out += c.isUpper() ? c.toLower() : c.toUpper();
    }
    return out;
}

}  // namespace

QString likePatternToGlob(const QString &p)
{
    QString out;
    out.reserve(p.size() * 2);
    for (int i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        if (c == u'*' || c == u'?') {
            out += c;
        } else if (c == u'#') {
            out += QStringLiteral("[0-9]");
        } else if (c == u'[') {
            const int close = p.indexOf(u']', i + 1);
            if (close < 0) {               // no list: a plain "["
                out += QStringLiteral("[[]");
                continue;
            }
            QString content = p.mid(i + 1, close - i - 1);
            i = close;
            if (content.isEmpty())          // "[]" matches the empty text
                continue;
            bool negate = false;
            if (content.size() > 1 && content.startsWith(u'!')) {
                negate = true;
                content.remove(0, 1);
            }
            QString members = classMembers(content);
            if (!negate && members.count(u'^') == members.size()) {   // "[^]": a plain caret
                out += u'^';
                continue;
            }
            // A leading "^" would negate the GLOB class: move it to the end, where it is plain.
            while (!negate && members.startsWith(u'^'))
                members = members.mid(1) + u'^';
            out += u'[';
            if (negate)
                out += u'^';
            out += members;
            out += u']';
        } else if (isAsciiLetter(c)) {
            out += u'[';
            out += c.toUpper();
            out += c.toLower();
            out += u']';
        } else {
            out += c;                       // "]" and everything else stand for themselves in GLOB
        }
    }
    return out;
}

namespace {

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
    };
    if (upper == QStringLiteral("REPLACE"))   // the text function is fine, the statement is not
        return !beforeParen;
    return words.contains(upper);
}

}  // namespace

SqlCondition translateFreeCondition(const QString &text)
{
    const std::vector<Token> tokens = tokenize(text);
    SqlCondition out;
    int depth = 0;
    bool likePending = false;    // the last word was Like: a text literal after it is a pattern
    bool any = false;

    auto nextSignificant = [&](size_t from) -> const Token * {
        for (size_t k = from; k < tokens.size(); ++k)
            if (tokens[k].kind != Tok::Space)
                return &tokens[k];
        return nullptr;
    };

    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token &t = tokens[k];
        if (t.kind != Tok::Space)
            any = true;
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
            const Token *next = nextSignificant(k + 1);
            const bool beforeParen = next && next->kind == Tok::Op && next->text == QStringLiteral("(");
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
    if (!any)
        return {};
    out.sql = u'(' + out.sql.trimmed() + u')';
    return out;
}

}  // namespace Jorv_DataView
