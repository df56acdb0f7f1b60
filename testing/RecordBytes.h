#pragma once
// A fixed-length record of a data file built byte by byte from its layout: blanks, with texts put
// at 1-based byte positions in their Shift-JIS form.
//   const QString text = nalotest::RecordBytes(100).at(11, "999B").at(15, "A12345").text();
#include "common/SjisText.h"
#include <QByteArray>
#include <QString>

namespace nalotest {

class RecordBytes {
public:
    explicit RecordBytes(int size) : m_bytes(size, ' ') {}
    RecordBytes &at(int position, const QString &text)
    {
        const QByteArray b = sjis::encode(text);
        m_bytes.replace(position - 1, b.size(), b);
        return *this;
    }
    QString text() const { return sjis::decode(m_bytes); }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

}  // namespace nalotest
