/*
 * Keeps the records in a map ordered by a running number, with two hashes leading to it: one from
 * key to number, one from folded code to a set of numbers. Add and Remove have to change all three
 * together, because lookups take a number from a hash and fetch the record with at(), which throws
 * when the number is gone.
 */
#include "ArticleCollection.h"
#include "common/NlError.h"

namespace {

[[noreturn]] void raiseDuplicateKey()
{
    NlError::raiseRunTime(457, QStringLiteral("JORVARTC"));
}

[[noreturn]] void raiseBadKey()
{
    NlError::raiseRunTime(5, QStringLiteral("JORVARTC"));
}

}  // namespace

QString ArticleCollection::FoldCode(const QString &code)
{
    // Only A-Z fold: that is what the database's NOCASE comparison folds.
    QString folded = code;
    for (QChar &c : folded) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return folded;
}

void ArticleCollection::Add(const typeArticleMaster &rec, const QString &key)
{
    if (m_seqOfKey.contains(key))
        raiseDuplicateKey();
    // Numbers are not reused after a removal, so a new record comes after those already held.
    const quint64 seq = m_next++;
    m_order.emplace(seq, Entry{key, rec});
    m_seqOfKey.insert(key, seq);
    // Codes AB1 and ab1 share one set, filed under ab1.
    m_seqsOfCode[FoldCode(rec.Code)].insert(seq);
}

void ArticleCollection::Remove(const QString &key)
{
    const auto found = m_seqOfKey.constFind(key);
    // The key is tested before anything changes, so a failed removal leaves the indexes as they
    // were.
    if (found == m_seqOfKey.constEnd())
        raiseBadKey();
    const quint64 seq = found.value();
    m_seqOfKey.erase(found);
    const auto entry = m_order.find(seq);
    // Read from the stored record while it still exists; it gives the same folded code that Add
    // filed.
    const QString folded = FoldCode(entry->second.rec.Code);
    auto codes = m_seqsOfCode.find(folded);
    codes->erase(seq);
    if (codes->empty())
        m_seqsOfCode.erase(codes);
    m_order.erase(entry);
}

typeArticleMaster ArticleCollection::Item(const QString &key) const
{
    const auto found = m_seqOfKey.constFind(key);
    if (found == m_seqOfKey.constEnd())
        raiseBadKey();
    return m_order.at(found.value()).rec;
}

std::optional<typeArticleMaster> ArticleCollection::FindByCode(const QString &code) const
{
    // The folded code narrows the search to the records the unique index would take for one code;
    // of those, only one whose code is the same text counts (case, width and blanks all count).
    const auto found = m_seqsOfCode.constFind(FoldCode(code));
    if (found == m_seqsOfCode.constEnd())
        return std::nullopt;
    // The set is ordered by number, so the earliest added match is returned.
    for (const quint64 seq : *found) {
        const typeArticleMaster &rec = m_order.at(seq).rec;
        if (rec.Code == code)
            return rec;
    }
    return std::nullopt;
}

std::vector<typeArticleMaster> ArticleCollection::Items() const
{
    std::vector<typeArticleMaster> out;
    out.reserve(m_order.size());
    for (const auto &[seq, e] : m_order)
        out.push_back(e.rec);
    return out;
}

std::vector<QString> ArticleCollection::Keys() const
{
    std::vector<QString> out;
    out.reserve(m_order.size());
    for (const auto &[seq, e] : m_order)
        out.push_back(e.key);
    return out;
}
