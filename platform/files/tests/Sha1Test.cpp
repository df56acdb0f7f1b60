// The SHA-1 the take-in's rewrite stores in its rows and marks: byte for byte QCryptographicHash's,
// whole or fed in pieces of any size.
#include "platform/files/Sha1.h"
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using safefile::Sha1;

namespace {

QByteArray sample(qint64 length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    QRandomGenerator gen(quint32(length) * 2654435761u + 1);
    for (qint64 i = 0; i < length; ++i)
        bytes[i] = char(gen.generate() & 0xFF);
    return bytes;
}

QByteArray plain(const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1); }

// Each case runs on the processor's instructions (where it has them) and on the plain digest, as on
// a processor without them.
class Sha1Paths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        Sha1::setPlainForTests(GetParam());
        if (!GetParam() && !Sha1::usesInstructions())
            std::printf("this processor has no SHA instructions: the plain digest is tested twice\n");
    }
    void TearDown() override { Sha1::setPlainForTests(false); }
};

}  // namespace

// Lengths around the block (64) and the padding's edge (55/56 bytes leave room for the length or not).
TEST_P(Sha1Paths, isQtsSha1OverEveryLengthWholeAndInUnevenPieces)
{
    if (GetParam()) {
        EXPECT_FALSE(Sha1::usesInstructions());   // the plain path is the one tested
    }
    const qint64 lengths[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 127, 128, 129, 1000, (1 << 20) + 7};
    const qint64 pieces[] = {1, 3, 7, 55, 63, 64, 65, 100, 4097};
    for (const qint64 length : lengths) {
        const QByteArray bytes = sample(length);
        const QByteArray expected = plain(bytes);
        ASSERT_EQ(expected.size(), 20);
        EXPECT_EQ(Sha1::hash(bytes).toHex(), expected.toHex()) << "length " << length;
        for (const qint64 piece : pieces) {
            if (length > 200000 && piece < 55)
                continue;   // a million calls of a byte or two add nothing but time
            Sha1 h;
            // Uneven: the piece's size grows by one each time, so the block's edge falls everywhere.
            qint64 at = 0;
            for (qint64 n = piece; at < length; ++n) {
                const qint64 take = std::min(n, length - at);
                h.addData(bytes.constData() + at, take);
                at += take;
            }
            EXPECT_EQ(h.result().toHex(), expected.toHex()) << "length " << length << " pieces from " << piece;
        }
    }
    // The well-known digests, so that both could never be wrong together.
    EXPECT_EQ(Sha1::hash("abc").toHex(), QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));
    EXPECT_EQ(Sha1::hash(QByteArray()).toHex(), QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    Sha1 none;
    none.addData(nullptr, 0);   // as a null QByteArray gives it
    EXPECT_EQ(none.result().toHex(), QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
}

// A result taken midway leaves the digest going on as if it had not been taken; reset starts anew.
TEST_P(Sha1Paths, aResultTakenMidwayChangesNothingAfterAndResetStartsAnew)
{
    const QByteArray bytes = sample(300);
    Sha1 h;
    h.addData(bytes.first(70));
    EXPECT_EQ(h.result().toHex(), plain(bytes.first(70)).toHex());
    EXPECT_EQ(h.result().toHex(), plain(bytes.first(70)).toHex());
    h.addData(bytes.sliced(70));
    EXPECT_EQ(h.result().toHex(), plain(bytes).toHex());
    h.reset();
    h.addData(bytes.sliced(5, 100));
    EXPECT_EQ(h.result().toHex(), plain(bytes.sliced(5, 100)).toHex());
    std::printf("SHA instructions used: %s\n", Sha1::usesInstructions() ? "yes" : "no");
}

INSTANTIATE_TEST_SUITE_P(Sha1, Sha1Paths, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "plain" : "instructions"; });
