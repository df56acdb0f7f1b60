#include "ReadCheck.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cstring>

namespace Jorv_GetData {

namespace {

constexpr quint64 CheckPrime = (quint64(1) << 61) - 1;

// A number congruent to x mod 2^61 - 1, for x below 2^124: not always fully reduced, but below 2^61 + 8.
inline quint64 foldCheck(unsigned __int128 x)
{
    const quint64 r = (quint64(x) & CheckPrime) + quint64(x >> 61);
    return (r & CheckPrime) + (r >> 61);
}

inline quint64 reduceCheck(quint64 x)
{
    x = (x & CheckPrime) + (x >> 61);
    return x >= CheckPrime ? x - CheckPrime : x;
}

inline quint64 mulCheck(quint64 a, quint64 b)
{
    return reduceCheck(foldCheck((unsigned __int128)a * b));
}

}  // namespace

ReadCheck::Key ReadCheck::newKey()
{
    Key key;
    for (int i = 0; i < 2; ++i) {
        quint64 k = 0;
        while (k == 0 || k == CheckPrime)
            k = QRandomGenerator::system()->generate64() & CheckPrime;
        key.k[i] = k;
        key.k2[i] = mulCheck(k, k);
        key.k3[i] = mulCheck(key.k2[i], k);
        key.k4[i] = mulCheck(key.k3[i], k);
    }
    return key;
}

// Horner's rule over blocks of four words: h = h k^4 + w0 k^3 + w1 k^2 + w2 k + w3, reduced once a
// block (each product is below 2^122, their sum below 2^123).
void ReadCheck::addWords(const unsigned char *words, qint64 blocks)
{
    quint64 h0 = m_h[0], h1 = m_h[1];
    const Key &k = m_key;
    for (qint64 b = 0; b < blocks; ++b, words += 16) {
        quint32 w[4];
        std::memcpy(w, words, sizeof w);
        using U = unsigned __int128;
        h0 = foldCheck(U(h0) * k.k4[0] + U(w[0]) * k.k3[0] + U(w[1]) * k.k2[0] + U(w[2]) * k.k[0] + w[3]);
        h1 = foldCheck(U(h1) * k.k4[1] + U(w[0]) * k.k3[1] + U(w[1]) * k.k2[1] + U(w[2]) * k.k[1] + w[3]);
    }
    m_h[0] = h0;
    m_h[1] = h1;
}

void ReadCheck::add(const char *data, qint64 size)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    m_length += size;
    if (m_carried > 0) {
        const qint64 n = std::min<qint64>(size, 16 - m_carried);
        std::memcpy(m_carry + m_carried, bytes, size_t(n));
        m_carried += int(n);
        bytes += n;
        size -= n;
        if (m_carried < 16)
            return;
        addWords(m_carry, 1);
        m_carried = 0;
    }
    addWords(bytes, size / 16);
    m_carried = int(size % 16);
    std::memcpy(m_carry, bytes + (size - m_carried), size_t(m_carried));
}

QPair<quint64, quint64> ReadCheck::value() const
{
    ReadCheck last = *this;
    if (last.m_carried > 0) {
        std::memset(last.m_carry + last.m_carried, 0, size_t(16 - last.m_carried));
        last.addWords(last.m_carry, 1);
    }
    // The count of bytes as the last coefficient: strings of other lengths (a shorter one padded
    // with NULs) are other polynomials.
    quint64 v[2];
    for (int i = 0; i < 2; ++i)
        v[i] = reduceCheck(foldCheck((unsigned __int128)last.m_h[i] * m_key.k[i] + quint64(m_length)));
    return {v[0], v[1]};
}

}  // namespace Jorv_GetData
