#pragma once
// The own supplier codes (table M_MyCode): one process-wide ordered collection, shared through
// nlEnvironment::MultiCodes(). Positions are 1-based; items may carry a text key.
#include "platform/database/Dao.h"
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace Jorv_Environment {

// One own code.
class Codes {
public:
    QString Key;     // the own code again
    QString mName;   // company name used with the code
    QString mCode;   // the own code
};
using CodesPtr = std::shared_ptr<Codes>;

class MultiCodes {
public:
    // Name (trimmed) of the first code, in list order, that is a prefix of the trimmed search code
    // (both trimmed, case counts; an empty code matches everything). Empty when none is.
    QString Search(const QString &searchCode) const;
    // Appends a new item, under sKey when sKey is not empty. A key in use: NlError 457.
    CodesPtr Add(const QString &key, const QString &mName, const QString &mCode, const QString &sKey = QString());
    // By 1-based position or by key; outside 1..Count or an unknown key: NlError 5.
    CodesPtr Item(int position) const;
    CodesPtr Item(const QString &key) const;
    CodesPtr Item(const QVariant &indexOrKey) const;   // a number is a position, text a key
    qint32 Count() const { return qint32(m_items.size()); }
    void Remove(int position);
    void Remove(const QString &key);
    void Remove(const QVariant &indexOrKey);
    void Clear();

    // Range-for over the items in position order.
    struct Entry { CodesPtr item; QString key; };
    class const_iterator {
    public:
        using Base = std::vector<Entry>::const_iterator;
        explicit const_iterator(Base it) : m_it(it) {}
        const CodesPtr &operator*() const { return m_it->item; }
        const_iterator &operator++() { ++m_it; return *this; }
        bool operator==(const const_iterator &o) const { return m_it == o.m_it; }
        bool operator!=(const const_iterator &o) const { return m_it != o.m_it; }
    private:
        Base m_it;
    };
    const_iterator begin() const { return const_iterator(m_items.begin()); }
    const_iterator end() const { return const_iterator(m_items.end()); }

    // Takes the items of other, leaving other with this collection's former items.
    void swap(MultiCodes &other) noexcept { m_items.swap(other.m_items); }

private:
    int indexOfKey(const QString &key) const;
    std::vector<Entry> m_items;
};
using MultiCodesPtr = std::shared_ptr<MultiCodes>;

// Refills the process-wide collection from M_MyCode of the environment's database, in the order
// the table yields its rows. The rows go into a new list that replaces the old contents only when
// every row was read, so a failed load (missing table, a Null column: NlError 94) leaves the
// collection as it was; the error reaches the caller.
void LoadMultiCodes();
// The same over a given collection and database (what LoadMultiCodes runs).
void LoadMultiCodes(MultiCodes &codes, dao::Database &db);
// Rewrites M_MyCode from the process-wide collection in one transaction; any error after the
// transaction began is shown ("<description>(<number>)", style 48, title "受注者情報 - PutAll")
// and rolled back; an error beginning the transaction reaches the caller.
void SaveMultiCodes();
void SaveMultiCodes(const MultiCodes &codes, dao::Database &db);

// One row of the own-codes editor: origin is the 1-based position of the row it was opened as in the
// list the editor opened, 0 for a row added in the editor.
struct CodesRow {
    QString code, name;
    int origin = 0;
    // Rows are equal when they hold the same code and name, wherever they came from.
    bool operator==(const CodesRow &o) const { return code == o.code && name == o.name; }
};
// Writes to M_MyCode only what the editor changed between the rows it opened (read from the table)
// and the rows it closes with: a row removed is deleted, a row changed is updated in place, a row
// added is appended. Every other row stays as the table holds it, so codes written meanwhile by
// another program survive. An opened row is found again as the same row of equal code and name, the
// n-th of equal rows in the table's order. One transaction; any error after it began is shown as
// SaveMultiCodes shows it and rolled back, and the result is false; an error beginning it reaches
// the caller.
bool SaveMultiCodesChanges(const std::vector<CodesRow> &opened, const std::vector<CodesRow> &edited,
                           dao::Database &db);

}  // namespace Jorv_Environment
