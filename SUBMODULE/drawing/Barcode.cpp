/*
 * Arranges six texts on three lines, once as readable text and once in Code 39 characters, and
 * draws single Code 39 bars through the drawing library. makeBarcode measures the bar set against
 * the line width g and repeats its moves on the readable set, so the text follows its bars. The
 * byte helpers keep CP932 characters whole, and writeLines fills the caller's areas. Barcode39
 * uses the engine's current bar-code values, so these must be set before it is called.
 */
#include "DrawEngine.h"
#include "JorvDraw.h"

#include "platform/codraw/CoDraw.h"

#include <algorithm>
#include <cstring>

namespace jorvdraw {

namespace {

// These are the 43 data characters of Code 39. The asterisk is absent because the symbology keeps
// it for start and stop.
const char Code39Set[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-+.$/% ";

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool isLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The byte position pos moved back so that it does not split a double-byte character of s.
int safeCut(const QByteArray &s, int pos)
{
    pos = std::clamp(pos, 0, int(s.size()));
    // The walk starts at the front because a trail byte can have the value of a lead byte, so the
    // byte before pos alone cannot settle it. For bytes 41 82 A0 42, pos 2 gives 1 and pos 3 gives
    // 3.
    int i = 0;
    while (i < pos) {
        const int w = isLead(s[i]) && i + 1 < s.size() ? 2 : 1;
        if (i + w > pos)
            return i;
        i += w;
    }
    return i;
}

QByteArray leftBytes(const QByteArray &s, int n) { return s.left(safeCut(s, n)); }
QByteArray afterBytes(const QByteArray &s, int n) { return s.mid(safeCut(s, n)); }

// The lines of one set and the moves that apply to both sets alike.
struct Lines {
    QByteArray l[3];
};

// Rotation of one set by itself: lines 2 and 3 refilled to g, the rest runs back over line 1.
void shiftBarcodeFields(Lines &s, int g)
{
    const QByteArray joined = s.l[1] + s.l[2];
    const QByteArray line2 = leftBytes(joined, g);
    const QByteArray w = s.l[0] + afterBytes(joined, g);
    const int cut = safeCut(w, int(w.size()) - g);
    s.l[0] = w.left(cut);
    s.l[1] = line2;
    s.l[2] = w.mid(cut);
}

void writeLines(const Lines &s, char *area)
{
    if (!area)
        return;
    std::memset(area, 0, BarcodeLineArea);
    for (int k = 0; k < 3; ++k) {
        // At most 99 bytes are copied, so the last byte of each 100-byte row stays the NUL set
        // above.
        const QByteArray line = leftBytes(s.l[k], 99);
        std::memcpy(area + 100 * k, line.constData(), line.size());
    }
}

}  // namespace

bool IsCode39Text(const char *text)
{
    if (!text)
        return true;
    for (const char *p = text; *p; ++p)
        if (!std::strchr(Code39Set, upper(*p)))
            return false;
    return true;
}

QByteArray ToCode39Text(const char *text)
{
    // Null, empty and unencodable texts all give an empty result; call IsCode39Text to tell them
    // apart.
    if (!text || !IsCode39Text(text))
        return QByteArray();
    QByteArray out(text);
    for (char &c : out)
        c = upper(c);
    return out;
}

int Barcode39(int32_t v1, int32_t v2, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char *data)
{
    const int32_t *info = barcodeInfo();
    if (info[0] == 0) {
        storeMessageOnly(0);
    } else {
        const int status = libraryCall("CoSetBarInfo", codraw::CoSetBarInfo(info, GetWorkbuffer()));
        if (status != 0)
            return status;
    }
    char scratch[52];
    return libraryCall("CoBarcode39", codraw::CoBarcode39(v1, v2, x1, y1, x2, y2, data ? data : "", scratch,
                                                          sizeof scratch, GetWorkbuffer()));
}

int makeBarcode(const char *a, const char *b, const char *c, const char *d, const char *e, const char *f,
                char *human, char *bar, int32_t g, int32_t t)
{
    auto raw = [](const char *s) { return QByteArray(s ? s : ""); };
    const QByteArray blank(" ");
    const QByteArray tail = t == 1 ? blank : QByteArray();
    Lines h{{raw(a) + blank + raw(b) + blank, raw(c) + blank + raw(d) + blank, raw(e) + blank + raw(f) + tail}};
    const QByteArray ta = ToCode39Text(a), tc = ToCode39Text(c), te = ToCode39Text(e), tf = ToCode39Text(f);
    Lines bl{{ta + blank + ToCode39Text(b) + blank, tc + blank + ToCode39Text(d) + blank, te + blank + tf + tail}};

    if (ta.size() > g || tc.size() > g || tf.size() + tail.size() > g) {
        writeLines(h, human);
        writeLines(Lines{}, bar);
        return -1;
    }
    const int L1 = bl.l[0].size(), L2 = bl.l[1].size(), L3 = bl.l[2].size();
    // Room left on each bar line, negative when it is too long. A negative sum means that no move
    // can help, so the lines are written unmoved with -1.
    const int r1 = g - L1, r2 = g - L2, r3 = g - L3;
    const int E = te.size() + 1;
    int status = 0;
    if (r1 + r2 + r3 < 0) {
        status = -1;
    } else if (r1 >= 0 && r2 >= 0 && r3 >= 0) {
        // everything fits
    } else {
        // Each move works on both sets at the bar lines' positions.
        auto moveExcessToLine3 = [&](int from) {
            for (Lines *s : {&bl, &h}) {
                s->l[2] = afterBytes(s->l[from], g) + s->l[2];
                s->l[from] = leftBytes(s->l[from], g);
            }
        };
        auto pullIntoLine2 = [&](int m) {
            for (Lines *s : {&bl, &h}) {
                const QByteArray joined = s->l[1] + s->l[2];
                s->l[1] = leftBytes(joined, L2 + m);
                s->l[2] = afterBytes(s->l[2], m);
            }
        };
        const int m = std::min(E, r2);
        if (r1 < 0 && r2 >= 0 && r3 >= 0 && r3 + r1 >= 0) {
            moveExcessToLine3(0);
        } else if (r1 < 0 && r2 < 0 && r3 >= 0) {
            for (Lines *s : {&bl, &h}) {
                s->l[2] = afterBytes(s->l[0], g) + afterBytes(s->l[1], g) + s->l[2];
                s->l[0] = leftBytes(s->l[0], g);
                s->l[1] = leftBytes(s->l[1], g);
            }
        } else if (r1 < 0 && r2 >= 0 && r3 < 0 && (E >= r2 || g >= (L1 - g) + L3 - E)) {
            pullIntoLine2(m);
            moveExcessToLine3(0);
        } else if (r1 >= 0 && r2 >= 0 && r3 < 0 && r3 + r2 >= 0) {
            pullIntoLine2(m);
        } else if (r1 >= 0 && r2 < 0 && r3 >= 0 && r3 + r2 >= 0) {
            moveExcessToLine3(1);
        } else {
            shiftBarcodeFields(bl, g);
            shiftBarcodeFields(h, g);
            // The asterisk marks readable lines whose fields no longer stand in their usual order;
            // the bar lines get none.
            for (QByteArray &line : h.l)
                line += '*';
        }
    }
    writeLines(h, human);
    writeLines(bl, bar);
    return status;
}

}  // namespace jorvdraw
