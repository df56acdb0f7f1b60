#pragma once
// The writer of a translated free condition (ConditionWriter.cpp): its SQL as a chain of pieces with
// their bound values, written out once at the end.
#include "SqlCondition.h"
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <vector>

namespace Jorv_DataView::condition {

// Translated SQL as a chain of pieces: joining two parts or wrapping one costs the same whatever
// their length, and the text is written out once, at the end. A part is used once; a function
// that needs an argument twice takes a copy.
class SqlChain {
public:
    struct Span {
        int head = -1;
        int tail = -1;
        bool isEmpty() const { return head < 0; }
    };

    // budget: the most pieces the translation may make. Only functions that use an argument more
    // than once, nested in one another, make more than a few per token.
    // overBudget: called (and never returns) when a piece would pass the budget.
    SqlChain(qint64 budget, void (*overBudget)()) : m_budget(budget), m_overBudget(overBudget) {}

    Span text(const QString &s) { return add(s, {}); }
    Span param(const QVariant &v) { return add(QStringLiteral("?"), {v}); }
    Span part(const SqlCondition &c) { return add(c.sql, c.params); }

    Span join(Span a, Span b)
    {
        if (a.isEmpty())
            return b;
        if (b.isEmpty())
            return a;
        m_pieces[size_t(a.tail)].next = b.head;
        return {a.head, b.tail};
    }
    Span join(std::initializer_list<Span> spans)
    {
        Span out;
        for (const Span s : spans)
            out = join(out, s);
        return out;
    }
    Span parenthesized(Span s) { return join({text(QStringLiteral("(")), s, text(QStringLiteral(")"))}); }

    Span copy(Span s)
    {
        Span out;
        if (s.isEmpty())
            return out;
        for (int i = s.head;; i = m_pieces[size_t(i)].next) {
            const QString text = m_pieces[size_t(i)].text;
            QVariantList values;
            for (int v = 0; v < m_pieces[size_t(i)].values; ++v)
                values << m_values[size_t(m_pieces[size_t(i)].firstValue + v)];
            out = join(out, add(text, values));
            if (i == s.tail)
                break;
        }
        return out;
    }

    SqlCondition write(Span s)
    {
        SqlCondition out;
        if (s.isEmpty())
            return out;
        qsizetype size = 0;
        qsizetype values = 0;
        for (int i = s.head;; i = m_pieces[size_t(i)].next) {
            size += m_pieces[size_t(i)].text.size();
            values += m_pieces[size_t(i)].values;
            if (i == s.tail)
                break;
        }
        out.sql.reserve(size);
        out.params.reserve(values);
        for (int i = s.head;; i = m_pieces[size_t(i)].next) {
            const Piece &p = m_pieces[size_t(i)];
            out.sql += p.text;
            for (int v = 0; v < p.values; ++v)
                out.params << m_values[size_t(p.firstValue + v)];
            if (i == s.tail)
                break;
        }
        m_characters += size;
        return out;
    }

    void clear()
    {
        m_pieces.clear();
        m_values.clear();
    }

    qint64 piecesMade() const { return m_made; }
    qint64 charactersWritten() const { return m_characters; }

private:
    struct Piece {
        QString text;
        int firstValue = 0;
        int values = 0;
        int next = -1;
    };

    Span add(const QString &text, const QVariantList &values)
    {
        if (++m_made > m_budget)
            m_overBudget();
        m_pieces.push_back({text, int(m_values.size()), int(values.size()), -1});
        m_values.insert(m_values.end(), values.cbegin(), values.cend());
        const int at = int(m_pieces.size()) - 1;
        return {at, at};
    }

    std::vector<Piece> m_pieces;
    std::vector<QVariant> m_values;
    qint64 m_budget;
    void (*m_overBudget)();
    qint64 m_made = 0;
    qint64 m_characters = 0;
};

}  // namespace Jorv_DataView::condition
