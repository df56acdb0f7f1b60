// The statements the program runs, read from its sources, prepared against the delivered file: every
// SQL text the code writes whole, and every saved query of the file. A statement that names a table,
// view, column or function the file lacks, or that no longer parses, fails here with its file and line.
#include "platform/database/Dao.h"
#include "testing/NaloTest.h"
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <cctype>
#include <functional>

namespace {

struct CodeStatement {
    QString file;
    int line = 0;
    QString sql;
};

// The string literals of a C++ source, comments and character literals left out, adjacent literals
// joined as the compiler joins them; each with the line it starts on.
std::vector<CodeStatement> literalsOf(const QString &file, const QString &text)
{
    std::vector<CodeStatement> out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    qsizetype lastEnd = -1;   // where the previous literal ended, to join the next one to it
    const auto unescape = [](QChar c) {
        switch (c.unicode()) {
        case 'n': return QChar(u'\n');
        case 'r': return QChar(u'\r');
        case 't': return QChar(u'\t');
        default: return c;
        }
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\n') {
            ++line;
            ++i;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'/') {
            while (i < n && text[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            line += int(QStringView(text).mid(i, stop - i).count(u'\n'));
            i = stop;
        } else if (c == u'\'') {
            // A digit separator (1'000, 0xFF'FF) is no character literal; u'0' and u8'0' are.
            qsizetype start = i;
            const auto inNumber = [](QChar d) {
                return (d.unicode() < 128 && std::isxdigit(d.unicode())) || d == u'x' || d == u'X' || d == u'\'';
            };
            while (start > 0 && inNumber(text[start - 1]))
                --start;
            const bool number = start < i && text[start].isDigit() && (start == 0 || !text[start - 1].isLetter());
            if (number) {
                ++i;
                continue;
            }
            for (++i; i < n && text[i] != u'\''; ++i)
                if (text[i] == u'\\')
                    ++i;
            ++i;
        } else if (c == u'"' || (c == u'R' && i + 1 < n && text[i + 1] == u'"' && (i == 0 || !text[i - 1].isLetterOrNumber()))) {
            const qsizetype start = i;
            const int startLine = line;
            QString value;
            if (c == u'R') {
                const qsizetype open = text.indexOf(u'(', i + 2);
                const QString close = u')' + text.mid(i + 2, open - i - 2) + u'"';
                const qsizetype end = text.indexOf(close, open + 1);
                value = text.mid(open + 1, end - open - 1);
                line += int(value.count(u'\n'));
                i = end + close.size();
            } else {
                for (++i; i < n && text[i] != u'"'; ++i) {
                    if (text[i] == u'\\' && i + 1 < n)
                        value += unescape(text[++i]);
                    else
                        value += text[i];
                }
                ++i;
            }
            if (lastEnd >= 0 && QStringView(text).mid(lastEnd, start - lastEnd).trimmed().isEmpty() && !out.empty())
                out.back().sql += value;
            else
                out.push_back({file, startLine, value});
            lastEnd = i;
        } else {
            ++i;
        }
    }
    return out;
}

// A literal that is a whole statement, not a piece the code builds one from.
bool isWholeStatement(const QString &sql)
{
    static const QRegularExpression whole(
        QStringLiteral(R"(^\s*(SELECT\s.*\sFROM\s|INSERT\s+INTO\s.*(\sVALUES\s*\(|\sSELECT\s|\sDEFAULT\s+VALUES)|UPDATE\s+\S+\s+SET\s|DELETE\s+FROM\s))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return whole.match(sql).hasMatch();
}

// The program's own statements: its sources outside the tests and benchmarks. The database layer
// (which writes statements for any table it is handed) and the schema steps of db/ (which the tool
// and the upgrade tests run) are left out.
std::vector<CodeStatement> statementsOfTheProgram()
{
    const QString root = QStringLiteral(NALO_SOURCE_DIR);
    std::vector<CodeStatement> out;
    for (const char *folder : {"common", "platform", "SUBMODULE", "main"}) {
        QDirIterator it(root + u'/' + QLatin1String(folder), {QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(root.size() + 1);
            if (relative.contains(QLatin1String("/tests/")) || relative.contains(QLatin1String("/bench/"))
                || relative.startsWith(QLatin1String("platform/database/")))
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (CodeStatement &s : literalsOf(relative, QString::fromUtf8(f.readAll())))
                if (isWholeStatement(s.sql))
                    out.push_back(std::move(s));
        }
    }
    return out;
}

class ProgramStatements : public ::testing::Test {
protected:
    void SetUp() override { db = dao::Database::open(copy.path()); }
    void TearDown() override { db->close(); }

    QStringList column(const QString &sql)
    {
        QStringList out;
        auto rs = db->openRecordset(sql, dao::RecordsetType::Snapshot);
        for (; !rs->eof(); rs->moveNext())
            out << rs->field(0).toString();
        return out;
    }
    // The engine's complaint about the statement; empty when it prepares and reads (or writes) as it should.
    QString complaintAbout(const QString &sql)
    {
        try {
            const bool reads = db->isReadOnly(sql);
            const bool shouldRead = sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
            return reads == shouldRead ? QString() : QStringLiteral("reads: %1").arg(reads);
        } catch (const NlError &e) {
            return e.description();
        }
    }

    nalotest::TempDatabase copy;
    dao::DatabasePtr db;
};

// Parts the code fills in at run time (%1, %2 ...) are tried with what such a part can be there: a
// table or view of the file where a table stands, else a parameter, a column of the statement's table
// or an assignment to it. The statement passes when one filling prepares: every part the code wrote
// itself must then be right.
TEST_F(ProgramStatements, everyStatementOfTheCodeAndEverySavedQueryPreparesAgainstTheDeliveredFile)
{
    const std::vector<CodeStatement> statements = statementsOfTheProgram();
    ASSERT_GE(statements.size(), 50u) << "the sources were not read";
    const QStringList tables = column(QStringLiteral(
        "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite%' ORDER BY name"));
    static const QRegularExpression part(QStringLiteral("%(\\d)"));
    static const QRegularExpression tableSlot(QStringLiteral(R"((FROM|INTO|UPDATE|JOIN)\s+$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression mainTable(QStringLiteral(R"(\b(?:FROM|INTO|UPDATE)\s+(%\d|\[?\w+\]?))"),
                                              QRegularExpression::CaseInsensitiveOption);
    for (const CodeStatement &s : statements) {
        const QString where = s.file + u':' + QString::number(s.line) + QStringLiteral(": ") + s.sql;
        SCOPED_TRACE(where.toStdString());
        // The parts and which of them stand where a table is named.
        QStringList parts;
        QSet<QString> tableParts;
        for (auto m = part.globalMatch(s.sql); m.hasNext();) {
            const QRegularExpressionMatch p = m.next();
            if (!parts.contains(p.captured(0)))
                parts << p.captured(0);
            if (tableSlot.match(s.sql.left(p.capturedStart())).hasMatch())
                tableParts.insert(p.captured(0));
        }
        const QString main = mainTable.match(s.sql).captured(1);
        const QStringList mainChoices = main.startsWith(u'%') ? tables : QStringList{main};
        QString complaint = QStringLiteral("no filling tried");
        bool prepared = false;
        for (const QString &table : mainChoices) {
            // The engine's own tables (sqlite_temp_master) have no field list in the layer.
            const QStringList fields = table.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)
                                           ? QStringList()
                                           : db->fieldNames(QString(table).remove(u'[').remove(u']'));
            const QString field = fields.value(0, QStringLiteral("rowid"));
            const QStringList valueChoices = {QStringLiteral("?"), field, field + QStringLiteral(" = ?")};
            // Every combination of the parts' choices, the first that prepares ends the search.
            std::function<void(int, QString)> fill = [&](int k, QString sql) {
                if (prepared)
                    return;
                if (k == parts.size()) {
                    complaint = complaintAbout(sql);
                    prepared = complaint.isEmpty();
                    return;
                }
                const QStringList &choices = tableParts.contains(parts[k])
                                                 ? (parts[k] == main ? QStringList{table} : tables)
                                                 : valueChoices;
                for (const QString &choice : choices)
                    fill(k + 1, QString(sql).replace(parts[k], choice));
            };
            fill(0, s.sql);
            if (prepared)
                break;
        }
        EXPECT_TRUE(prepared) << complaint.toStdString();
    }

    // The saved queries, with their parameters.
    auto rs = db->openRecordset(QStringLiteral("SELECT Name, SQL FROM MSysQueries ORDER BY Name"), dao::RecordsetType::Snapshot);
    int saved = 0;
    for (; !rs->eof(); rs->moveNext(), ++saved) {
        const QString sql = rs->field(1).toString();
        EXPECT_EQ(complaintAbout(sql), QString()) << rs->field(0).toString().toStdString() << ": " << sql.toStdString();
    }
    EXPECT_GT(saved, 0);
}

}  // namespace
