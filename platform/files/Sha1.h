#pragma once
// SHA-1 of bytes, the same digest as QCryptographicHash's byte for byte, computed with the
// processor's SHA instructions where it has them (several times faster than the plain
// implementation) and by QCryptographicHash otherwise. For the digests the stored rows and marks
// hold of large files, where the digest's speed is the take-in's own.
#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QtGlobal>
#include <optional>

namespace safefile {

class Sha1 {
public:
    Sha1();
    void reset();   // as new, no byte added
    void addData(const char *data, qint64 size);
    void addData(QByteArrayView bytes) { addData(bytes.data(), bytes.size()); }
    // The 20 bytes of the digest of every byte added so far; more may still be added after it.
    QByteArray result() const;
    static QByteArray hash(QByteArrayView bytes);
    // The processor's SHA instructions are used (false: QCryptographicHash).
    static bool usesInstructions();
    // For tests: the digests made after it by QCryptographicHash (plain) even where the processor has
    // the instructions, as on a processor without them; false: as the processor allows.
    static void setPlainForTests(bool plain);

private:
    quint32 m_state[5];
    unsigned char m_buffer[64];
    int m_buffered = 0;
    quint64 m_length = 0;
    std::optional<QCryptographicHash> m_plain;
};

}  // namespace safefile
