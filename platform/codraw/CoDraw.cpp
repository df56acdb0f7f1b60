#include "CoDraw.h"

#include "Code39.h"
#include "FormFile.h"
#include "common/NlError.h"
#include "common/SjisText.h"
#include "platform/printers/FileJobs.h"
#include "platform/printers/Printers.h"
#include "platform/process/ProcessStart.h"
#include "platform/ui/FontNames.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <cstring>
#include <memory>
#include <set>

namespace codraw {

struct WorkArea {
    // The job.
    bool open = false;
    bool recording = false;
    bool preview = false;
    printers::PageSetup setup;
    std::unique_ptr<printers::PageJob> job;
    std::unique_ptr<QPainter> painter;
    double dpi = 600;
    bool pageDrawn = false;      // something is on the current page
    bool jobDrawn = false;       // something is on any page
    bool breakPending = false;   // CoPrintOut came after the current page was drawn on
    Form form;

    // What the drawing calls use.
    struct Font {
        bool set = false;
        double w = 0, h = 0;
        bool bold = false, italic = false;
        bool proportional = false;
        QString family;
        double barFaceRatio = 0;   // a "James CODE39" face: its ratio
    } font;
    int lineStyle = 0, lineWidth = 1;
    int pattern = 1;
    bool whiteBackground = false, outline = true;
    int formX = 0, formY = 0;
    QRgb colourValue = 0;
    bool inColour = false;
    int32_t bar[7] = {3, -1, 0, 0, 0, 0, 28};

    void resetDrawing()
    {
        font = Font();
        lineStyle = 0;
        lineWidth = 1;
        pattern = 1;
        whiteBackground = false;
        outline = true;
        formX = formY = 0;
        colourValue = 0;
        inColour = false;
        const int32_t start[7] = {3, -1, 0, 0, 0, 0, 28};
        std::memcpy(bar, start, sizeof bar);
        form = Form();
    }

    // The painter for the next drawing, or nullptr while recording; marks the page as drawn on.
    QPainter *canvas()
    {
        pageDrawn = jobDrawn = true;
        if (recording || !job)
            return nullptr;
        if (!painter) {
            painter = std::make_unique<QPainter>();
            if (!painter->begin(job->device())) {
                painter.reset();
                return nullptr;
            }
            painter->setRenderHint(QPainter::Antialiasing, true);
            breakPending = false;
        } else if (breakPending) {
            job->newPage();
            breakPending = false;
        }
        // Drawing is in 0.01 mm. Set only when it differs: every change of the transform costs the
        // page a new graphics state.
        const QTransform units = QTransform::fromScale(dpi / 2540.0, dpi / 2540.0);
        if (painter->worldTransform() != units)
            painter->setWorldTransform(units);
        return painter.get();
    }

    QColor colour() const
    {
        return inColour ? QColor(qRed(colourValue), qGreen(colourValue), qBlue(colourValue)) : QColor(Qt::black);
    }

    void close()
    {
        open = false;
        painter.reset();
        job.reset();
        setup = printers::PageSetup();
        pageDrawn = jobDrawn = breakPending = false;
        resetDrawing();
    }
};

namespace {

// Kept until the process ends: the engine cancels its job while static objects are being destroyed.
std::set<WorkArea *> &liveAreas()
{
    static auto *areas = new std::set<WorkArea *>;
    return *areas;
}

Recorder *g_recorder = nullptr;

bool known(WorkArea *wa) { return wa && liveAreas().count(wa); }
bool hasJob(WorkArea *wa) { return known(wa) && wa->open; }

QString text(const char *s) { return s ? sjis::decode(QByteArray(s)) : QString(); }

// ---- The call log ---------------------------------------------------------------------------

QString logArg(int32_t v) { return QString::number(v); }
QString logArg(const char *s)
{
    if (!s)
        return QStringLiteral("null");
    return QLatin1Char('"') + text(s) + QLatin1Char('"');
}
QString logArg(const QString &s) { return s; }

template <typename... Args>
int done(const char *name, int status, const Args &...args)
{
    if (g_recorder) {
        QStringList parts;
        ((parts << logArg(args)), ...);
        g_recorder->append(QString::fromLatin1(name) + QLatin1Char('(') + parts.join(QLatin1String(", ")) +
                           QStringLiteral(") = ") + QString::number(status));
    }
    return status;
}

QString joinInts(const int32_t *v, int n)
{
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << QString::number(v[i]);
    return parts.join(QLatin1String(", "));
}

void clearMessage(char *message, int32_t size)
{
    if (message && size > 0)
        message[0] = '\0';
}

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

// Bars (and the spaces between them) from x across the box, as tall as the box.
void paintBars(QPainter *p, const std::vector<double> &elements, double x, double y, double height, const QColor &c)
{
    // Elements alternate bar, space from the first bar; every inter-character gap is a space too,
    // so the alternation holds across the whole symbol. Each bar is a rectangle filled on its own
    // (renderers fit a lone rectangle to their pixels: sharp edges), given in device units with pen
    // and brush set once: the page gets no graphics state of its own for each bar.
    const QTransform toDevice = p->worldTransform();
    const QPen pen = p->pen();
    const QBrush brush = p->brush();
    p->setWorldTransform(QTransform());
    p->setPen(Qt::NoPen);
    p->setBrush(c);
    double at = x;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i % 2 == 0)
            p->drawRect(toDevice.mapRect(QRectF(at, y, elements[i], height)));
        at += elements[i];
    }
    p->setWorldTransform(toDevice);
    p->setPen(pen);
    p->setBrush(brush);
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

// ---- Figures --------------------------------------------------------------------------------

QPen linePen(const WorkArea *wa)
{
    const double width = std::max(1, wa->lineWidth) * 10.0;   // 0.1 mm steps in 0.01 mm
    QPen pen(wa->colour(), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths in millimetres, turned into pen widths.
    auto pattern = [&](std::initializer_list<double> mm) {
        QList<qreal> v;
        for (double d : mm)
            v << d * 100.0 / width;
        pen.setDashPattern(v);
    };
    switch (wa->lineStyle) {
    case 1: pattern({2.0, 1.0}); break;
    case 2: pattern({0.3, 0.5}); break;
    case 3: pattern({2.0, 0.5, 0.3, 0.5}); break;
    case 4: pattern({2.0, 0.5, 0.3, 0.5, 0.3, 0.5}); break;
    default: break;
    }
    return pen;
}

bool validPattern(int p) { return (p >= 0 && p <= 7) || p == 10 || p == 11; }

void fillPattern(WorkArea *wa, QPainter *p, const QPainterPath &path)
{
    if (wa->whiteBackground)
        p->fillPath(path, Qt::white);
    switch (wa->pattern) {
    case 0: p->fillPath(path, wa->colour()); break;
    case 10: p->fillPath(path, QColor(0xD0, 0xD0, 0xD0)); break;
    case 11: p->fillPath(path, Qt::white); break;
    case 1: break;
    default: {
        // Hatches every millimetre, clipped to the figure.
        const QRectF r = path.boundingRect();
        p->save();
        p->setClipPath(path, Qt::IntersectClip);
        p->setPen(QPen(wa->colour(), 10));
        const double step = 100, span = r.width() + r.height();
        const bool horizontal = wa->pattern == 2 || wa->pattern == 6;
        const bool vertical = wa->pattern == 3 || wa->pattern == 6;
        const bool down = wa->pattern == 4 || wa->pattern == 7;
        const bool up = wa->pattern == 5 || wa->pattern == 7;
        if (horizontal)
            for (double y = r.top(); y <= r.bottom(); y += step)
                p->drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        if (vertical)
            for (double x = r.left(); x <= r.right(); x += step)
                p->drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        for (double d = 0; d <= span; d += step) {
            if (down)
                p->drawLine(QPointF(r.left() + d, r.top()), QPointF(r.left() + d - r.height(), r.bottom()));
            if (up)
                p->drawLine(QPointF(r.left() + d - r.height(), r.top()), QPointF(r.left() + d, r.bottom()));
        }
        p->restore();
        break;
    }
    }
    if (wa->outline)
        p->strokePath(path, linePen(wa));
}

QRectF boxOf(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return QRectF(QPointF(std::min(x1, x2), std::min(y1, y2)), QPointF(std::max(x1, x2), std::max(y1, y2)));
}

void paintLine(WorkArea *wa, double x1, double y1, double x2, double y2)
{
    if (QPainter *p = wa->canvas()) {
        p->setPen(linePen(wa));
        p->drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
}

void paintBox(WorkArea *wa, const QRectF &r, double radius)
{
    if (QPainter *p = wa->canvas()) {
        QPainterPath path;
        if (radius > 0)
            path.addRoundedRect(r, radius, radius);
        else
            path.addRect(r);
        fillPattern(wa, p, path);
    }
}

void paintEllipse(WorkArea *wa, const QRectF &r)
{
    if (QPainter *p = wa->canvas()) {
        QPainterPath path;
        path.addEllipse(r);
        fillPattern(wa, p, path);
    }
}

// ---- Code 39 --------------------------------------------------------------------------------

// Draws symbols (start and stop included) in the box with the work area's bar-code settings.
void paintCode39(WorkArea *wa, const QByteArray &symbols, const QRectF &box, double ratioOverride = 0)
{
    QPainter *p = wa->canvas();
    if (!p)
        return;
    std::vector<double> elements;
    const int type = wa->bar[0];
    if (ratioOverride > 0 || type >= 1) {
        const double ratio = ratioOverride > 0 ? ratioOverride : (type == 1 ? 2.0 : type == 2 ? 2.5 : 3.0);
        elements = code39::fittedElements(symbols, ratio, box.width());
    } else {
        const double dot = 2540.0 / wa->dpi;
        elements = code39::elements(symbols, code39::Widths{wa->bar[1] * dot, wa->bar[2] * dot, wa->bar[3] * dot,
                                                            wa->bar[4] * dot, wa->bar[5] * dot});
    }
    paintBars(p, elements, box.left(), box.top(), box.height(), Qt::black);
}

// data as given (any case); status 0 or -3. Empty data draws nothing.
int barcode(WorkArea *wa, const QByteArray &data, bool startStop, bool check, const QRectF &box)
{
    bool ok = false;
    QByteArray symbols = code39::normalized(data, &ok);
    if (!ok)
        return -3;
    if (symbols.isEmpty())
        return 0;
    if (box.width() <= 0 || box.height() <= 0)
        return -3;
    if (check)
        symbols.append(code39::checkChar(symbols));
    if (startStop)
        symbols = '*' + symbols + '*';
    paintCode39(wa, symbols, box);
    return 0;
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

// A form text or data field: proportional IPAGothic at size points, the current font kept.
void printFormText(WorkArea *wa, const FormItem &item, const QByteArray &bytes)
{
    const WorkArea::Font saved = wa->font;
    wa->font = WorkArea::Font();
    wa->font.set = true;
    wa->font.h = wa->font.w = item.size * 2540 / 72;
    wa->font.proportional = true;
    wa->font.family = fontFamilyFor(QStringLiteral("ＭＳ ゴシック"));
    printText(wa, item.x1 + wa->formX, item.y1 + wa->formY, item.x2, 1, item.align >= 1 && item.align <= 4 ? item.align : 1,
              bytes);
    wa->font = saved;
}

int loadStatus(FormLoad r)
{
    switch (r) {
    case FormLoad::Ok: return 0;
    case FormLoad::Missing: return -3;
    case FormLoad::ForeignFormat: return -10;
    case FormLoad::BadItem: return -5;
    }
    return -5;
}

}  // namespace

// ---- Work areas -------------------------------------------------------------------------------

WorkArea *createWorkArea()
{
    auto *wa = new WorkArea;
    liveAreas().insert(wa);
    return wa;
}

void destroyWorkArea(WorkArea *wa)
{
    if (!known(wa))
        return;
    if (wa->open) {
        if (wa->painter)
            wa->painter->end();
        if (wa->job)
            wa->job->cancel();
    }
    liveAreas().erase(wa);
    delete wa;
}

Recorder::Recorder() : m_previous(g_recorder) { g_recorder = this; }
Recorder::~Recorder() { g_recorder = m_previous; }

// ---- Jobs -------------------------------------------------------------------------------------

int CoSetPrinterDriver(int32_t fields, const int16_t values[12], WorkArea *wa)
{
    int32_t v[12] = {};
    if (values)
        for (int i = 0; i < 12; ++i)
            v[i] = values[i];
    auto finish = [&](int status) { return done("CoSetPrinterDriver", status, fields, joinInts(v, 12)); };
    if (!known(wa) || wa->open)
        return finish(-1);
    if (!values)
        return finish(-4);
    printers::PageSetup s;
    if (fields & dm::Orientation)
        s.landscape = v[0] == 2;
    if (fields & dm::PaperSize)
        s.paperSize = v[1];
    if (fields & dm::Copies)
        s.copies = v[5] > 0 ? v[5] : 1;
    if (fields & dm::DefaultSource)
        s.paperBin = v[6];
    if (fields & dm::PrintQuality)
        s.resolution = v[7] > 0 ? v[7] : 0;
    wa->setup = s;
    return finish(0);
}

int CoInitName(const int32_t jobValues[10], const char *formFile, const char *printerName, WorkArea *wa,
               const char *title)
{
    int32_t v[10] = {};
    if (jobValues)
        std::memcpy(v, jobValues, sizeof v);
    auto finish = [&](int status) {
        return done("CoInitName", status, joinInts(v, 10), formFile, printerName, title);
    };
    if (!known(wa))
        return finish(-1);
    if (!jobValues)
        return finish(-8);
    if (v[2] != 1 && v[2] != 2)
        return finish(-1);
    if (!formFile || strnlen(formFile, 128) > 127)
        return finish(-2);
    if (printerName && strnlen(printerName, 128) > 127)
        return finish(-1);
    if (wa->open)
        return finish(-11);
    const printers::PageSetup setup = wa->setup;
    wa->close();
    const int formStatus = loadStatus(loadForm(text(formFile), &wa->form));
    if (formStatus != 0)
        return finish(formStatus);
    wa->recording = g_recorder != nullptr;
    wa->preview = v[2] == 2;
    wa->setup = setup;
    if (!wa->recording) {
        const QString docName = text(title);
        QString printer = text(printerName).trimmed();
        if (wa->preview) {
            wa->job = printers::detail::makePdfPageJob(
                printers::detail::newJobFile(QDir::temp().filePath(QStringLiteral("Nalo5 preview")), docName,
                                             QStringLiteral("pdf")),
                docName, setup);
        } else {
            try {
                if (printer.isEmpty())
                    printer = printers::defaultPrinterName();
            } catch (const NlError &) {
                return finish(-4);
            }
            if (!printers::findPrinter(printer))
                return finish(-4);
            wa->job = printers::startPageJob(printer, docName, setup);
        }
        if (!wa->job)
            return finish(-11);
        wa->dpi = wa->job->device()->logicalDpiX();
        // The output is opened now, so a job whose file or queue cannot take it fails at its start
        // instead of drawing into nothing.
        wa->painter = std::make_unique<QPainter>();
        if (!wa->painter->begin(wa->job->device())) {
            wa->painter.reset();
            wa->job->cancel();
            wa->close();
            return finish(-11);
        }
        wa->painter->setRenderHint(QPainter::Antialiasing, true);
        wa->breakPending = false;
    } else {
        wa->dpi = setup.resolution > 0 ? setup.resolution : 600;
    }
    wa->open = true;
    return finish(0);
}

int CoPrintOut(WorkArea *wa)
{
    if (!hasJob(wa))
        return done("CoPrintOut", -1);
    // A page with nothing on it stays the current one: no blank sheets.
    if (wa->pageDrawn) {
        wa->breakPending = true;
        wa->pageDrawn = false;
    }
    return done("CoPrintOut", 0);
}

int CoTerm(WorkArea *wa)
{
    if (!hasJob(wa))
        return done("CoTerm", -1);
    int status = 0;
    if (wa->painter)
        wa->painter->end();
    if (wa->job) {
        if (wa->jobDrawn) {
            const QString file = wa->job->outputFile();
            if (!wa->job->end())
                status = -5;
            else if (wa->preview && !file.isEmpty())
                nlprocess::startProgram(QStringLiteral("xdg-open"), {file});
        } else {
            wa->job->cancel();   // nothing drawn: no file, no sheet
        }
    }
    wa->close();
    return done("CoTerm", status);
}

int CoAbort(WorkArea *wa)
{
    if (!hasJob(wa))
        return done("CoAbort", -1);
    if (wa->painter)
        wa->painter->end();
    if (wa->job)
        wa->job->cancel();
    wa->close();
    return done("CoAbort", 0);
}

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

// ---- Figures ----------------------------------------------------------------------------------

int CoSetLine(int32_t style, int32_t width, WorkArea *wa)
{
    auto finish = [&](int status) { return done("CoSetLine", status, style, width); };
    if (!hasJob(wa))
        return finish(-1);
    if (style < 0 || style > 4 || width < 0)
        return finish(-3);
    wa->lineStyle = style;
    wa->lineWidth = width;
    return finish(0);
}

int CoSetPattern(int32_t pattern, WorkArea *wa)
{
    auto finish = [&](int status) { return done("CoSetPattern", status, pattern); };
    if (!hasJob(wa))
        return finish(-1);
    if (!validPattern(pattern))
        return finish(-3);
    wa->pattern = pattern;
    return finish(0);
}

int CoSetLong(int32_t setting, int32_t value, WorkArea *wa)
{
    auto finish = [&](int status) { return done("CoSetLong", status, setting, value); };
    if (!hasJob(wa))
        return finish(-1);
    switch (setting) {
    case 3: wa->whiteBackground = value == 0; break;
    case 4: wa->outline = value != 0; break;
    case 8: wa->formX = value; break;
    case 9: wa->formY = value; break;
    case 10: wa->colourValue = qRgb(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); break;
    case 12:
        if (value != 2 && value != 3)
            return finish(-3);
        wa->inColour = value == 2;
        break;
    default: return finish(-3);
    }
    return finish(0);
}

int CoPrintLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, WorkArea *wa)
{
    auto finish = [&](int status) { return done("CoPrintLine", status, x1, y1, x2, y2); };
    if (!hasJob(wa))
        return finish(-1);
    paintLine(wa, x1, y1, x2, y2);
    return finish(0);
}

int CoPrintBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t radius, WorkArea *wa)
{
    auto finish = [&](int status) { return done("CoPrintBox", status, x1, y1, x2, y2, radius); };
    if (!hasJob(wa))
        return finish(-1);
    if (radius < 0)
        return finish(-3);
    paintBox(wa, boxOf(x1, y1, x2, y2), radius);
    return finish(0);
}

int CoPrintCircle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, WorkArea *wa)
{
    auto finish = [&](int status) { return done("CoPrintCircle", status, x1, y1, x2, y2); };
    if (!hasJob(wa))
        return finish(-1);
    paintEllipse(wa, boxOf(x1, y1, x2, y2));
    return finish(0);
}

int CoPrintPolygon(int32_t count, const int32_t *points, WorkArea *wa)
{
    QString pts;
    if (points && count > 0 && count <= 10000)
        pts = joinInts(points, 2 * count);
    auto finish = [&](int status) {
        return pts.isEmpty() ? done("CoPrintPolygon", status, count) : done("CoPrintPolygon", status, count, pts);
    };
    if (!hasJob(wa))
        return finish(-1);
    if (!points || count < 2 || count > 10000)
        return finish(-3);
    if (QPainter *p = wa->canvas()) {
        QPolygonF poly;
        for (int i = 0; i < count; ++i)
            poly << QPointF(points[2 * i], points[2 * i + 1]);
        QPainterPath path;
        path.addPolygon(poly);
        path.closeSubpath();
        fillPattern(wa, p, path);
    }
    return finish(0);
}

// ---- Code 39 ----------------------------------------------------------------------------------

int CoSetBarInfo(const int32_t values[7], WorkArea *wa)
{
    int32_t v[7] = {};
    if (values)
        std::memcpy(v, values, sizeof v);
    auto finish = [&](int status) { return done("CoSetBarInfo", status, joinInts(v, 7)); };
    if (!hasJob(wa))
        return finish(-1);
    const bool fitted = v[0] >= 1 && v[0] <= 3;
    const bool absolute = v[0] == -1 && v[1] > 0 && v[2] > 0 && v[3] > 0 && v[4] > 0 && v[5] >= 0;
    if (!values || (!fitted && !absolute))
        return finish(-3);
    std::memcpy(wa->bar, v, sizeof v);
    return finish(0);
}

int CoBarcode39(int32_t v1, int32_t v2, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char *s,
                char *message, int32_t messageSize, WorkArea *wa)
{
    auto finish = [&](int status) { return done("CoBarcode39", status, v1, v2, x1, y1, x2, y2, s); };
    clearMessage(message, messageSize);
    if (!hasJob(wa))
        return finish(-1);
    if (!s)
        return finish(-3);
    return finish(barcode(wa, QByteArray(s), v1 == 1, v2 == 1, QRectF(QPointF(x1, y1), QPointF(x2, y2))));
}

// ---- Images -----------------------------------------------------------------------------------

int CoPrintImage(int32_t resolution, int32_t x, int32_t y, const char *path, WorkArea *wa)
{
    auto finish = [&](int status) { return done("CoPrintImage", status, resolution, x, y, path); };
    if (!hasJob(wa))
        return finish(-1);
    const QString file = text(path);
    if (resolution <= 0 || file.isEmpty() || !QFileInfo(file).isFile())
        return finish(-2);
    QImageReader reader(file);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        return finish(-8);
    if (QPainter *p = wa->canvas())
        p->drawImage(QRectF(x, y, image.width() * 2540.0 / resolution, image.height() * 2540.0 / resolution), image);
    return finish(0);
}

// ---- Form files -------------------------------------------------------------------------------

int CoChangeForm(const char *path, WorkArea *wa)
{
    auto finish = [&](int status) { return done("CoChangeForm", status, path); };
    if (!hasJob(wa))
        return finish(-1);
    return finish(loadStatus(loadForm(text(path), &wa->form)));
}

int CoPrintForm(const char *name, WorkArea *wa)
{
    auto finish = [&](int status) { return done("CoPrintForm", status, name); };
    if (!hasJob(wa))
        return finish(-1);
    const int saved = wa->pattern;
    for (const FormItem &item : wa->form.items) {
        const double ox = wa->formX, oy = wa->formY;
        switch (item.kind) {
        case FormItem::Line: paintLine(wa, item.x1 + ox, item.y1 + oy, item.x2 + ox, item.y2 + oy); break;
        case FormItem::Box:
            wa->pattern = validPattern(item.pattern) ? item.pattern : 1;
            paintBox(wa, boxOf(item.x1, item.y1, item.x2, item.y2).translated(ox, oy), item.radius);
            break;
        case FormItem::Circle:
            wa->pattern = 1;
            paintEllipse(wa, boxOf(item.x1, item.y1, item.x2, item.y2).translated(ox, oy));
            break;
        case FormItem::Text: printFormText(wa, item, sjis::encode(item.text)); break;
        case FormItem::Field:
        case FormItem::BarField: break;
        }
    }
    wa->pattern = saved;
    return finish(0);
}

int CoPrintDataField(const char *name, const char *value, WorkArea *wa)
{
    auto finish = [&](int status) { return done("CoPrintDataField", status, name, value); };
    if (!hasJob(wa))
        return finish(-1);
    const FormItem *field = wa->form.field(text(name), FormItem::Field);
    if (!field)
        return finish(-3);
    printFormText(wa, *field, QByteArray(value ? value : ""));
    return finish(0);
}

int CoPrintBarcodeField(const char *name, const char *value, char *message, int32_t messageSize, WorkArea *wa)
{
    auto finish = [&](int status) { return done("CoPrintBarcodeField", status, name, value); };
    clearMessage(message, messageSize);
    if (!hasJob(wa))
        return finish(-1);
    const FormItem *field = wa->form.field(text(name), FormItem::BarField);
    if (!field)
        return finish(-3);
    const QRectF box = boxOf(field->x1, field->y1, field->x2, field->y2).translated(wa->formX, wa->formY);
    return finish(barcode(wa, QByteArray(value ? value : ""), true, false, box));
}

}  // namespace codraw
