#include "ConditionTokens.h"
#include "DeliveryFilter.h"
#include "JetCondition.h"
#include "common/NlError.h"
#include "platform/database/Dao.h"
#include <QDateTime>
#include <QRegularExpression>
#include <utility>

namespace Jorv_DataView::condition {

void refuse(const QString &description)
{
    throw NlError(ConditionErrorNumber, QStringLiteral("viewDelivery"), description);
}

namespace {

QString parseDateLiteral(const QString &raw)
{
    const QString s = raw.trimmed();
    // The time of day after a date, or alone: hours, minutes, seconds, and AM or PM after them.
    static const QString time = QStringLiteral(R"((\d{1,2}):(\d{2})(?::(\d{2}))?(?:\s*([AaPp][Mm]))?)");
    // The year first, of three or four digits: the years 100 to 9999 (#100/01/01#, #0100-01-01#).
    static const QRegularExpression ymd(
        QStringLiteral(R"(^(\d{3,4})[/-](\d{1,2})[/-](\d{1,2})(?:\s+%1)?$)").arg(time));
    // The month, the day and the year (#1/31/2003#, #1/1/100#, #1/31/03#: a year of two digits 1930
    // to 2029); a first number that is no month with a second that is one, the day first
    // (#31/1/2003#); of two-digit numbers none of which reads so, the year first (#99/01/01#).
    static const QRegularExpression mdy(
        QStringLiteral(R"(^(\d{1,2})[/-](\d{1,2})[/-](\d{1,4})(?:\s+%1)?$)").arg(time));
    // The month by its English name, the day and the year: #Jan 31, 2003#, #January 31 2003#.
    static const QRegularExpression namedMdy(
        QStringLiteral(R"(^([A-Za-z]{3,9})\.?\s+(\d{1,2}),?\s+(\d{4})(?:\s+%1)?$)").arg(time));
    // The day, the month by its English name and the year: #31-Jan-2003#, #31 January 2003#.
    static const QRegularExpression dmy(
        QStringLiteral(R"(^(\d{1,2})[- ]([A-Za-z]{3,9})[- ](\d{4})(?:\s+%1)?$)").arg(time));
    // A time alone (#12:00:00#, #12:30 PM#) is that time of day zero, 1899/12/30, as a date holds it.
    static const QRegularExpression timeOnly(QStringLiteral(R"(^()()()%1$)").arg(time));
    const auto bad = [&] { refuse(QStringLiteral("任意条件の日付が正しくありません : #") + raw + u'#'); };
    int y = 0, m = 0, d = 0;
    QRegularExpressionMatch match = ymd.match(s);
    if (const QRegularExpressionMatch t = timeOnly.match(s); t.hasMatch()) {
        match = t;
        y = 1899;
        m = 12;
        d = 30;
    } else if (match.hasMatch()) {
        y = match.captured(1).toInt();
        if (y < 100)
            bad();
        m = match.captured(2).toInt();
        d = match.captured(3).toInt();
    } else if ((match = dmy.match(s)).hasMatch() || (match = namedMdy.match(s)).hasMatch()) {
        static const char *const months[] = {"january", "february", "march", "april", "may", "june", "july",
                                             "august", "september", "october", "november", "december"};
        const bool dayFirst = match.regularExpression() == dmy;
        const QString name = match.captured(dayFirst ? 2 : 1).toLower();
        for (int i = 0; i < 12 && m == 0; ++i) {
            const QString full = QLatin1String(months[i]);
            if (name == full || name == full.left(3))
                m = i + 1;
        }
        d = match.captured(dayFirst ? 1 : 2).toInt();
        y = match.captured(3).toInt();
    } else {
        match = mdy.match(s);
        if (!match.hasMatch())
            bad();
        const int a = match.captured(1).toInt(), b = match.captured(2).toInt(), c = match.captured(3).toInt();
        const auto window = [](int year) { return year < 30 ? 2000 + year : 1900 + year; };
        if (match.captured(3).size() > 2) {
            // the year last as written: 100 to 9999
            if (c < 100)
                bad();
            m = a;
            d = b;
            y = c;
            if (m > 12 && d <= 12)
                std::swap(m, d);
        } else if (QDate(window(c), a, b).isValid()) {
            m = a, d = b, y = window(c);
        } else if (QDate(window(c), b, a).isValid()) {
            m = b, d = a, y = window(c);
        } else {
            m = b, d = c, y = window(a);
        }
    }
    int hour = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt();
    if (const QString half = match.captured(7).toUpper(); !half.isEmpty()) {
        // 12 AM is midnight, 12 PM noon, 0 PM noon too; an hour past 12 takes neither
        if (hour > 12)
            bad();
        hour = hour % 12 + (half == QLatin1String("PM") ? 12 : 0);
    }
    const QDate date(y, m, d);
    const QTime clock(hour, match.captured(5).isEmpty() ? 0 : match.captured(5).toInt(),
                      match.captured(6).isEmpty() ? 0 : match.captured(6).toInt());
    if (!date.isValid() || !clock.isValid())
        bad();
    return dao::toStoredDate(QDateTime(date, clock));
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The character before i ends a name ("T_Delivery.F00007", "[T].[F]"): a point there qualifies it.
bool endsName(const QString &s, int i)
{
    if (i == 0)
        return false;
    const QChar b = s[i - 1];
    return b.isLetterOrNumber() || b == u'_' || b == u']';
}

}  // namespace

std::vector<Token> tokenize(const QString &s, int maxWords)
{
    std::vector<Token> out;
    const int n = int(s.size());
    int i = 0;
    qint64 words = 0;
    // The token read last counted (each turn of the loop reads one).
    const auto countLast = [&] {
        if (maxWords >= 0 && !out.empty() && out.back().kind != Tok::Space && ++words > maxWords)
            refuse(freeConditionMessage(ConditionFault::TooLong, QString::number(maxWords)));
    };
    while (i < n) {
        countLast();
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
        } else if (isAsciiDigit(c) || (c == u'.' && i + 1 < n && isAsciiDigit(s[i + 1]) && !endsName(s, i))) {
            // Jet's numbers: "5", "5.", ".5", "2.5e3". The text handed on is one SQLite reads alike.
            int j = i;
            while (j < n && isAsciiDigit(s[j]))
                ++j;
            if (j < n && s[j] == u'.') {
                ++j;
                while (j < n && isAsciiDigit(s[j]))
                    ++j;
            }
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                int k = j + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-'))
                    ++k;
                if (k < n && isAsciiDigit(s[k])) {
                    j = k;
                    while (j < n && isAsciiDigit(s[j]))
                        ++j;
                }
            }
            QString number = s.mid(i, j - i);
            if (number.startsWith(u'.'))
                number.prepend(u'0');
            if (const qsizetype point = number.indexOf(u'.');
                point >= 0 && (point + 1 == number.size() || !isAsciiDigit(number[point + 1])))
                number.insert(point + 1, u'0');
            out.push_back({Tok::Number, number});
            i = j;
        } else if (c.isLetter() || c == u'_') {
            int j = i;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'_'))
                ++j;
            out.push_back({Tok::Word, s.mid(i, j - i)});
            i = j;
        } else {
            const QString two = s.mid(i, 2);
            // "--" is two signs, as Jet reads it ("--5" is 5): the translation never writes two
            // signs side by side, so the database cannot read them as a comment.
            if (two == QStringLiteral("/*") || two == QStringLiteral("*/"))
                refuse(QStringLiteral("任意条件に使用できない文字があります : ") + two);
            if (two == QStringLiteral("<>") || two == QStringLiteral("<=") || two == QStringLiteral(">=")) {
                out.push_back({Tok::Op, two});
                i += 2;
                continue;
            }
            static const QString singles = QStringLiteral("()<>=+-*/\\,.&^");
            if (!singles.contains(c))
                refuse(QStringLiteral("任意条件に使用できない文字があります : ") + c);
            out.push_back({Tok::Op, QString(c)});
            ++i;
        }
    }
    countLast();
    return out;
}

}  // namespace Jorv_DataView::condition
