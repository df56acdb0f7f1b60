#pragma once
// The run's own check of the bytes it read of its input, by which the input is judged before the
// rewrite writes over it and before it is cut.
#include <QByteArray>
#include <QPair>
#include <QtGlobal>

namespace Jorv_GetData {

// A check of bytes a run reads and later reads again, known to that run alone: a polynomial over the
// prime 2^61 - 1, evaluated in each of two keys drawn at random for the run, whose coefficients are the
// bytes' 32-bit words and their count. Two different byte strings of n words get the same check for at
// most n of the 2^61 - 1 values of a key; the keys and checks never leave the process, so a change
// another program makes (by accident or on purpose) escapes the check only with odds below
// (n / 2^61)^2, under 2^-64 for an input of 2 GB; a file made as one of a pair with the same SHA-1
// could be swapped for its twin unseen by a digest, never by this. It costs a small part of a digest's
// time. What other runs judge (the mark, the pending row) is a digest (digestOfBytes), never a check.
class ReadCheck {
public:
    struct Key {
        quint64 k[2] = {}, k2[2] = {}, k3[2] = {}, k4[2] = {};   // the keys and their powers
    };
    static Key newKey();   // from the system's random source
    explicit ReadCheck(const Key &key) : m_key(key) {}
    void add(const char *data, qint64 size);
    void add(const QByteArray &bytes) { add(bytes.constData(), bytes.size()); }
    const Key &key() const { return m_key; }
    // The check of every byte added so far (the words the last add left over counted in).
    QPair<quint64, quint64> value() const;

private:
    void addWords(const unsigned char *words, qint64 blocks);
    Key m_key;
    quint64 m_h[2] = {};
    unsigned char m_carry[16] = {};
    int m_carried = 0;
    qint64 m_length = 0;
};

}  // namespace Jorv_GetData
