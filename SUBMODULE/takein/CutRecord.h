#pragma once
// A fixed-length record of a data file cut into its fields by byte positions: each field holds the
// decoding of exactly its own bytes, left-justified and padded with blanks to its width in
// characters. A double-byte character cut by a field boundary leaves a blank in each field.
#include "common/SjisText.h"
#include <QByteArray>
#include <QString>
#include <array>
#include <numeric>

namespace Jorv_GetData {

template <std::size_t N>
class CutRecord {
public:
    static constexpr int FieldCount = int(N);
    const QString &field(int n) const { return m_fields[std::size_t(n - 1)]; }
    QString &field(int n) { return m_fields[std::size_t(n - 1)]; }

    // Overwrites every field from the first bytes of text's Shift-JIS form; bytes beyond the
    // layout are ignored, fields beyond a shorter text are blank.
    void cut(const QString &text, const std::array<int, N> &widths)
    {
        // A record of n bytes holds at most n characters: the rest of the text is never encoded.
        const int total = std::accumulate(widths.begin(), widths.end(), 0);
        cutBytes(sjis::encode(text.left(total)), widths);
    }
    void cutBytes(const QByteArray &bytes, const std::array<int, N> &widths)
    {
        sjis::recordFieldsPadded(bytes, widths.data(), int(N), m_fields.data());
    }
protected:
    static int offsetOf(const std::array<int, N> &widths, int field)
    {
        return std::accumulate(widths.begin(), widths.begin() + (field - 1), 0);
    }

private:
    std::array<QString, N> m_fields;
};

}  // namespace Jorv_GetData
