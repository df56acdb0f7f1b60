// The drawing library's texts: faces, the glyph cache, text runs in character cells, and the
// font and text calls.
#include "CoDraw.h"

#include "Code39.h"
#include "CoDrawInternal.h"
#include "common/SjisText.h"
#include "platform/ui/FontNames.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <memory>

namespace codraw {

using namespace detail;

namespace {

// ---- Text -----------------------------------------------------------------------------------

QString fontFamilyFor(const QString &face)
{
    // The installed fonts do not change while the program runs: each face is looked up once.
    static QHash<QString, QString> known;
    if (const auto it = known.constFind(face); it != known.cend())
        return it.value();
    QString family = vbform::installedFontFamily(face);
    if (!QFontDatabase::families().contains(family))
        family = QStringLiteral("IPAGothic");
    known.insert(face, family);
    return family;
}

double barFaceRatio(const QString &face)
{
    const QString f = face.trimmed();
    if (f.compare(QLatin1String("James CODE39 1:2"), Qt::CaseInsensitive) == 0)
        return 2.0;
    if (f.compare(QLatin1String("James CODE39 1:2.5"), Qt::CaseInsensitive) == 0)
        return 2.5;
    if (f.compare(QLatin1String("James CODE39 1:3"), Qt::CaseInsensitive) == 0)
        return 3.0;
    return 0;
}

struct Cell {
    QString ch;
    double advance;
    double scaleX;
};

// The one glyph a character is drawn with alone (as its own text, in the reference face or the face
// standing in for it), its place beside the baseline's start; no glyph when the character is drawn
// otherwise (more glyphs, a control character).
struct CellGlyph {
    QRawFont font;
    quint32 index = 0;
    QPointF offset;
    bool single = false;
};

// A face at the reference size text is measured and drawn in, with the natural advance and the glyph
// of each character met so far (kept while the program runs: the installed fonts do not change).
struct TextFont {
    QFont font;
    QFontMetricsF metrics;
    QHash<QString, double> advances;
    QHash<QString, CellGlyph> glyphs;

    explicit TextFont(const QFont &f) : font(f), metrics(f) {}
    double advance(const QString &ch)
    {
        auto it = advances.constFind(ch);
        if (it == advances.cend())
            it = advances.insert(ch, metrics.horizontalAdvance(ch));
        return it.value();
    }
    // A copy: a later character's insertion may move the cache's entries.
    CellGlyph glyph(const QString &ch)
    {
        auto it = glyphs.constFind(ch);
        if (it == glyphs.cend())
            it = glyphs.insert(ch, shape(ch));
        return it.value();
    }

private:
    CellGlyph shape(const QString &ch) const
    {
        CellGlyph g;
        if (ch.isEmpty() || ch.at(0).unicode() < 0x20 || ch.at(0).category() == QChar::Other_Control)
            return g;
        QTextLayout layout(ch, font);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (!line.isValid() || runs.size() != 1 || runs.front().glyphIndexes().size() != 1)
            return g;
        g.font = runs.front().rawFont();
        g.index = runs.front().glyphIndexes().front();
        g.offset = runs.front().positions().front() - QPointF(0, line.y() + line.ascent());
        g.single = g.font.isValid();
        return g;
    }
};

TextFont &textFont(const WorkArea::Font &f)
{
    static QHash<QString, std::shared_ptr<TextFont>> fonts;
    const QString key = f.family + QLatin1Char(f.bold ? 'B' : '-') + QLatin1Char(f.italic ? 'I' : '-');
    auto &known = fonts[key];
    if (!known) {
        QFont font(f.family);
        font.setPixelSize(1000);
        font.setBold(f.bold);
        font.setItalic(f.italic);
        font.setKerning(false);
        font.setHintingPreference(QFont::PreferNoHinting);
        known = std::make_shared<TextFont>(font);
    }
    return *known;
}

// Draws text in the work area's font; the box's top left at (x, y).
void drawTextRun(WorkArea *wa, QPainter *p, double x, double y, double length, int direction, int alignment,
                 const QString &s)
{
    TextFont &tf = textFont(wa->font);
    const QFont &font = tf.font;
    const QFontMetricsF &fm = tf.metrics;
    const double refHeight = fm.ascent() + fm.descent();
    const double H = wa->font.h, W = wa->font.w;
    const double sy = H / refHeight;

    std::vector<Cell> cells;
    double total = 0;
    for (int i = 0; i < s.size();) {
        const int n = (s.at(i).isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
        const QString ch = s.mid(i, n);
        i += n;
        const double natural = std::max(1.0, tf.advance(ch));
        const bool full = sjis::charByteLength(ch.at(0)) == 2;
        Cell c{ch, 0, 0};
        if (wa->font.proportional) {
            c.scaleX = sy * W / H;
            c.advance = natural * c.scaleX;
        } else {
            const double cellW = full ? W : W / 2;
            c.scaleX = cellW / natural;
            c.advance = cellW;
        }
        const double step = direction == 2 ? H : c.advance;
        total += step;
        cells.push_back(c);
    }
    if (cells.empty())
        return;
    double start = 0, gap = 0;
    switch (alignment) {
    case 2: start = length - total; break;
    case 3: start = (length - total) / 2; break;
    case 4:
        if (cells.size() > 1)
            gap = (length - total) / double(cells.size() - 1);
        else
            start = (length - total) / 2;
        break;
    default: break;
    }
    // Each cell's top left; its character drawn from there at its own width scale, the height scale sy.
    std::vector<QPointF> origins;
    origins.reserve(cells.size());
    double at = start;
    for (const Cell &c : cells) {
        origins.push_back(direction == 2 ? QPointF(x + (W - c.advance) / 2, y + at) : QPointF(x + at, y));
        at += (direction == 2 ? H : c.advance) + gap;
    }
    p->setPen(wa->colour());
    p->setFont(font);
    // Neighbouring cells of one glyph each, in one face and at one width scale, are drawn as one run of
    // glyphs at the cells' places: the same glyphs where each cell alone would put them, in a fraction of
    // the page's text objects. Any other cell is drawn alone.
    for (size_t i = 0; i < cells.size();) {
        const Cell &c = cells[i];
        const CellGlyph g = tf.glyph(c.ch);
        p->save();
        p->translate(origins[i]);
        p->scale(c.scaleX, sy);
        if (!g.single) {
            p->drawText(QPointF(0, fm.ascent()), c.ch);
            p->restore();
            ++i;
            continue;
        }
        QList<quint32> indexes;
        QList<QPointF> positions;
        size_t j = i;
        for (; j < cells.size() && cells[j].scaleX == c.scaleX; ++j) {
            const CellGlyph next = tf.glyph(cells[j].ch);
            if (!next.single || next.font != g.font)
                break;
            indexes << next.index;
            positions << QPointF((origins[j].x() - origins[i].x()) / c.scaleX + next.offset.x(),
                                 (origins[j].y() - origins[i].y()) / sy + fm.ascent() + next.offset.y());
        }
        QGlyphRun run;
        run.setRawFont(g.font);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        p->drawGlyphRun(QPointF(0, 0), run);
        p->restore();
        i = j;
    }
}
// Text in the current font, or bars for a "James CODE39" face.
int printText(WorkArea *wa, double x, double y, double length, int direction, int alignment, const QByteArray &bytes)
{
    if ((direction != 1 && direction != 2) || alignment < 1 || alignment > 4 || !wa->font.set)
        return -2;
    if (wa->font.barFaceRatio > 0) {
        QByteArray inner = bytes;
        while (inner.startsWith('*'))
            inner.remove(0, 1);
        while (inner.endsWith('*'))
            inner.chop(1);
        bool ok = false;
        const QByteArray symbols = code39::normalized(inner, &ok);
        if (!ok)
            return -2;
        const QRectF box(x, y, length, wa->font.h);
        if (QPainter *p = wa->canvas())
            paintBars(p, code39::fittedElements('*' + symbols + '*', wa->font.barFaceRatio, box.width()), box.left(),
                      box.top(), box.height(), Qt::black);
        return 0;
    }
    const QString s = sjis::decode(bytes);
    if (s.isEmpty())
        return 0;
    if (QPainter *p = wa->canvas())
        drawTextRun(wa, p, x, y, length, direction, alignment, s);
    return 0;
}
}  // namespace

namespace detail {

// A form text or data field: proportional IPAGothic at size points, the current font kept.
void printFormText(WorkArea *wa, const FormItem &item, const QByteArray &bytes)
{
    const WorkArea::Font saved = wa->font;
    wa->font = WorkArea::Font();
    wa->font.set = true;
    wa->font.h = wa->font.w = double(qint64(item.size) * 2540 / 72);
    wa->font.proportional = true;
    wa->font.family = fontFamilyFor(QStringLiteral("ＭＳ ゴシック"));
    // The place in floating point: a form's positions span 32 bits, the offsets a part of them.
    printText(wa, double(item.x1) + wa->formX, double(item.y1) + wa->formY, item.x2, 1,
              item.align >= 1 && item.align <= 4 ? item.align : 1, bytes);
    wa->font = saved;
}

}  // namespace detail

// ---- Fonts and text ---------------------------------------------------------------------------

int CoCreateFont(int32_t width, int32_t height, int32_t escapement, int32_t bold, int32_t italic, int32_t v6,
                 int32_t pitch, int32_t v8, const char *face, WorkArea *wa)
{
    auto finish = [&](int status) {
        return done("CoCreateFont", status, width, height, escapement, bold, italic, v6, pitch, v8, face);
    };
    if (!hasJob(wa))
        return finish(-1);
    if (width < 0 || height <= 0 || !face)
        return finish(-2);
    if (pitch != 0 && pitch != 1 && pitch != 2)
        return finish(-3);
    WorkArea::Font &f = wa->font;
    f.set = true;
    f.h = height;
    f.w = width == 0 ? height : width;
    f.bold = bold != 0;
    f.italic = italic != 0;
    f.proportional = pitch == 2;
    f.barFaceRatio = barFaceRatio(text(face));
    f.family = f.barFaceRatio > 0 ? QString() : fontFamilyFor(text(face));
    return finish(0);
}

int CoPrintText(int32_t x, int32_t y, int32_t length, int32_t direction, int32_t alignment, const char *s,
                WorkArea *wa)
{
    auto finish = [&](int status) { return done("CoPrintText", status, x, y, length, direction, alignment, s); };
    if (!hasJob(wa))
        return finish(-1);
    if (!s)
        return finish(-2);
    return finish(printText(wa, x, y, length, direction, alignment, QByteArray(s)));
}

}  // namespace codraw
