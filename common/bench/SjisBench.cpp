// Times the CP932 conversions on a data file of 2000-byte records (digits, letters, half-width
// katakana, kanji items): encoding, decoding, byte length and cutting every record into fields.
// Usage: SjisBench [megabytes]
#include "common/SjisText.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : 20;
    // One record: 1400 single-byte characters and 300 kanji = 2000 bytes.
    QString record;
    for (int i = 0; i < 100; ++i)
        record += QStringLiteral("0502ABｶﾞﾝ9");
    for (int i = 0; i < 400; ++i)
        record += QStringLiteral("1");
    for (int i = 0; i < 50; ++i)
        record += QStringLiteral("株式会社東京");
    const int records = megabytes * 1000 * 1000 / 2002;
    QString text;
    text.reserve(qsizetype(records) * (record.size() + 2));
    for (int i = 0; i < records; ++i)
        text += record + QStringLiteral("\r\n");

    QElapsedTimer t;
    t.start();
    const QByteArray bytes = sjis::encode(text);
    const double encodeMs = t.nsecsElapsed() / 1e6;
    const double mb = bytes.size() / 1e6;
    std::printf("encode      %8.1f MB in %8.1f ms  %8.1f MB/s\n", mb, encodeMs, mb / (encodeMs / 1000));

    t.restart();
    const QString back = sjis::decode(bytes);
    const double decodeMs = t.nsecsElapsed() / 1e6;
    std::printf("decode      %8.1f MB in %8.1f ms  %8.1f MB/s\n", mb, decodeMs, mb / (decodeMs / 1000));

    t.restart();
    const int len = sjis::byteLength(text);
    const double lenMs = t.nsecsElapsed() / 1e6;
    std::printf("byteLength  %8.1f MB in %8.1f ms  %8.1f MB/s\n", mb, lenMs, mb / (lenMs / 1000));

    // Every record cut into 100 fields of 20 bytes, each decoded on its own.
    t.restart();
    qint64 chars = 0;
    for (qsizetype at = 0; at + 2000 <= bytes.size(); at += 2002) {
        const QByteArray rec = bytes.mid(at, 2000);
        for (int f = 0; f < 100; ++f)
            chars += sjis::recordField(rec, f * 20, 20).size();
    }
    const double cutMs = t.nsecsElapsed() / 1e6;
    std::printf("recordField %8.1f MB in %8.1f ms  %8.1f MB/s\n", mb, cutMs, mb / (cutMs / 1000));

    if (back != text || len != bytes.size() || chars == 0) {
        std::fprintf(stderr, "round trip failed\n");
        return 1;
    }
    return 0;
}
