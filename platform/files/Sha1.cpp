/*
 * Computes SHA-1 digests, either with the x86 SHA instructions or through QCryptographicHash. The
 * constructor settles which of the two an object uses: m_plain is filled when the instructions
 * can't be used, and addData, reset and result then hand over to it. Otherwise addData compresses
 * whole 64-byte blocks straight from the caller's memory and keeps the rest in m_buffer, and
 * result pads a copy of that state.
 */
#include "platform/files/Sha1.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define NALO_SHA1_X86 1
#endif

namespace safefile {

namespace {

constexpr quint32 InitialState[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};

#ifdef NALO_SHA1_X86

bool processorHasSha()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3");
    }();
    return has;
}

// Lets these functions use the instructions in a build not compiled for them; they may run only
// where processorHasSha() is true.
#define NALO_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// Four rounds of group g (0 to 19) over the message words in msg[g % 4], with the schedule of the
// words three groups ahead made on the way.
template <int g>
NALO_SHA_TARGET inline void shaRounds(__m128i &abcd, __m128i &e0, __m128i &e1, __m128i (&msg)[4])
{
    __m128i &current = g % 2 == 0 ? e0 : e1;
    __m128i &next = g % 2 == 0 ? e1 : e0;
    if constexpr (g == 0)
        current = _mm_add_epi32(current, msg[0]);
    else
        current = _mm_sha1nexte_epu32(current, msg[g % 4]);
    // The next group derives its E from A as it stands before these four rounds, so abcd is saved
    // before it changes.
    next = abcd;
    if constexpr (g >= 3 && g <= 18)
        msg[(g + 1) % 4] = _mm_sha1msg2_epu32(msg[(g + 1) % 4], msg[g % 4]);
    // g / 5 picks the round function and constant: groups 0 to 4 are rounds 0 to 19, groups 5 to 9
    // rounds 20 to 39, and so on.
    abcd = _mm_sha1rnds4_epu32(abcd, current, g / 5);
    if constexpr (g >= 1 && g <= 16)
        msg[(g + 3) % 4] = _mm_sha1msg1_epu32(msg[(g + 3) % 4], msg[g % 4]);
    if constexpr (g >= 2 && g <= 17)
        msg[(g + 2) % 4] = _mm_xor_si128(msg[(g + 2) % 4], msg[g % 4]);
}

template <int... g>
NALO_SHA_TARGET inline void allRounds(__m128i &abcd, __m128i &e0, __m128i &e1, __m128i (&msg)[4], std::integer_sequence<int, g...>)
{
    (shaRounds<g>(abcd, e0, e1, msg), ...);
}

NALO_SHA_TARGET void compressWithSha(quint32 state[5], const unsigned char *data, qint64 blocks)
{
    // Reverses all 16 bytes, which turns big-endian words into native ones and puts the first word
    // in the highest lane, where the instructions expect it.
    const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abcdBefore = abcd, eBefore = e0;
        __m128i e1 = abcd;
        __m128i msg[4];
        for (int i = 0; i < 4; ++i)
            msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * i)), byteOrder);
        allRounds(abcd, e0, e1, msg, std::make_integer_sequence<int, 20>());
        // Group 19 left its starting abcd in e0, so this both derives the final E and adds the
        // block's starting E.
        e0 = _mm_sha1nexte_epu32(e0, eBefore);
        abcd = _mm_add_epi32(abcd, abcdBefore);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = quint32(_mm_extract_epi32(e0, 3));
}

#else

bool processorHasSha() { return false; }
// Not reached: without the instructions every object has m_plain.
void compressWithSha(quint32 *, const unsigned char *, qint64) {}

#endif

// Read when an object is constructed; one that already exists keeps its way of hashing.
std::atomic<bool> plainForTests{false};

}  // namespace

Sha1::Sha1()
{
    std::memcpy(m_state, InitialState, sizeof m_state);
    if (!usesInstructions())
        m_plain.emplace(QCryptographicHash::Sha1);
}

void Sha1::reset()
{
    std::memcpy(m_state, InitialState, sizeof m_state);
    m_buffered = 0;
    m_length = 0;
    if (m_plain)
        m_plain->reset();
}

bool Sha1::usesInstructions() { return !plainForTests.load(std::memory_order_relaxed) && processorHasSha(); }

void Sha1::setPlainForTests(bool plain) { plainForTests.store(plain, std::memory_order_relaxed); }

void Sha1::addData(const char *data, qint64 size)
{
    if (size <= 0)
        return;
    if (m_plain) {
        m_plain->addData(QByteArrayView(data, size));
        return;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    m_length += quint64(size);
    // With 10 bytes held and 150 arriving, 54 complete the block, 64 are compressed directly and
    // 32 are kept. Between calls m_buffered stays below 64.
    if (m_buffered > 0) {
        const qint64 n = std::min<qint64>(size, 64 - m_buffered);
        std::memcpy(m_buffer + m_buffered, bytes, size_t(n));
        m_buffered += int(n);
        bytes += n;
        size -= n;
        if (m_buffered < 64)
            return;
        compressWithSha(m_state, m_buffer, 1);
        m_buffered = 0;
    }
    compressWithSha(m_state, bytes, size / 64);
    m_buffered = int(size % 64);
    std::memcpy(m_buffer, bytes + (size - m_buffered), size_t(m_buffered));
}

QByteArray Sha1::result() const
{
    if (m_plain)
        return m_plain->result();
    // The padding: a one bit, zeros, and the length in bits, big-endian, ending a block.
    quint32 state[5];
    // Padding works on copies, so more data can be added after a result.
    std::memcpy(state, m_state, sizeof state);
    unsigned char last[128] = {};
    std::memcpy(last, m_buffer, size_t(m_buffered));
    last[m_buffered] = 0x80;
    // The 0x80 byte and the 8 length bytes need 9 bytes: 55 held bytes just fill one block, 56
    // need a second.
    const int blocks = m_buffered < 56 ? 1 : 2;
    const quint64 bits = m_length * 8;
    for (int i = 0; i < 8; ++i)
        last[blocks * 64 - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    compressWithSha(state, last, blocks);
    QByteArray out(20, Qt::Uninitialized);
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b)
            out[i * 4 + b] = char(state[i] >> (24 - 8 * b));
    return out;
}

QByteArray Sha1::hash(QByteArrayView bytes)
{
    Sha1 h;
    h.addData(bytes);
    return h.result();
}

}  // namespace safefile
