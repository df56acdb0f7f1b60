// The drawing library's figures: lines, boxes, circles and polygons with their patterns, Code 39,
// images and form files.
#include "CoDraw.h"

#include "Code39.h"
#include "CoDrawInternal.h"
#include "FormFile.h"
#include "common/SjisText.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace codraw {

using namespace detail;

namespace {

void clearMessage(char *message, int32_t size)
{
    if (message && size > 0)
        message[0] = '\0';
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

// Hatches lie a millimetre apart.
constexpr double HatchStep = 100;

// The paper in the device's coordinates: a page device draws from the corner of its printable area,
// and the paper reaches beyond it by the margins. Another device is all paper.
QRectF paperOf(const QPaintDevice *device)
{
    const QRectF all(0, 0, device->width(), device->height());
    const auto *paged = dynamic_cast<const QPagedPaintDevice *>(device);
    if (!paged)
        return all;
    const QPageLayout layout = paged->pageLayout();
    const double dpiX = device->logicalDpiX(), dpiY = device->logicalDpiY();
    const QRectF full = layout.fullRect(QPageLayout::Inch), paint = layout.paintRect(QPageLayout::Inch);
    if (dpiX <= 0 || dpiY <= 0 || full.isEmpty())
        return all;
    return QRectF((full.left() - paint.left()) * dpiX, (full.top() - paint.top()) * dpiY, full.width() * dpiX,
                  full.height() * dpiY)
        .united(all);
}

// What of a figure can show on the paper, in 0.01 mm: the paper (within the clip, where one is set),
// widened beyond the pen, its joins and a hatch step, so that any edge or end a cut adds, and any
// hatch it stops, lies off the paper: what lies on the paper is drawn as the whole figure draws it.
// A figure is cut to it before anything of it is generated: a figure reaching far beyond the page
// costs no more than the page.
QRectF drawableArea(const WorkArea *wa, const QPainter *p)
{
    if (!g_cutFigures)
        return QRectF(QPointF(-1e12, -1e12), QPointF(1e12, 1e12));
    QRectF r = p->worldTransform().inverted().mapRect(paperOf(p->device()));
    if (p->hasClipping())
        r = r.intersected(p->clipBoundingRect());
    const double pen = std::min(std::max(1, wa->lineWidth) * 10.0, 1e6);
    const double margin = 2 * pen + HatchStep + 200;   // a miter join reaches twice the half pen
    return r.adjusted(-margin, -margin, margin, margin);
}

// The part of the segment a-b inside r (Liang-Barsky): false when none is. t0 is where the part
// starts along the segment (0 its start, 1 its end).
bool clipSegment(QPointF &a, QPointF &b, const QRectF &r, double &t0)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    double t1 = 1;
    t0 = 0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // An end that is not cut stays exactly where it was.
    const QPointF from = a;
    if (t0 > 0)
        a = from + QPointF(dx, dy) * t0;
    if (t1 < 1)
        b = from + QPointF(dx, dy) * t1;
    return true;
}

// Whether r lies within area (QRectF::contains counts no flat rectangle in).
bool within(const QRectF &r, const QRectF &area)
{
    return r.left() >= area.left() && r.right() <= area.right() && r.top() >= area.top() && r.bottom() <= area.bottom();
}

// First multiple of step from origin at or after from.
double firstOnGrid(double origin, double step, double from)
{
    return from <= origin ? origin : origin + std::ceil((from - origin) / step) * step;
}

// Hatches every millimetre over the figure, as laid from the corner of its whole bounding box
// (whole), drawn only where the cut figure (path) lies.
void paintHatches(WorkArea *wa, QPainter *p, const QPainterPath &path, const QRectF &whole)
{
    const QRectF c = path.boundingRect();
    p->save();
    p->setClipPath(path, Qt::IntersectClip);
    p->setPen(QPen(wa->colour(), 10));
    const double step = HatchStep;
    const bool horizontal = wa->pattern == 2 || wa->pattern == 6;
    const bool vertical = wa->pattern == 3 || wa->pattern == 6;
    const bool down = wa->pattern == 4 || wa->pattern == 7;
    const bool up = wa->pattern == 5 || wa->pattern == 7;
    if (horizontal)
        for (double y = firstOnGrid(whole.top(), step, c.top()); y <= c.bottom(); y += step)
            p->drawLine(QPointF(c.left(), y), QPointF(c.right(), y));
    if (vertical)
        for (double x = firstOnGrid(whole.left(), step, c.left()); x <= c.right(); x += step)
            p->drawLine(QPointF(x, c.top()), QPointF(x, c.bottom()));
    // Falling lines are x + y = k, rising ones x - y = k, k a step apart from the box's corner.
    const double span = whole.width() + whole.height();
    if (down) {
        const double origin = whole.left() + whole.top(), last = std::min(origin + span, c.right() + c.bottom());
        for (double k = firstOnGrid(origin, step, c.left() + c.top()); k <= last; k += step)
            p->drawLine(QPointF(k - c.top(), c.top()), QPointF(k - c.bottom(), c.bottom()));
    }
    if (up) {
        const double origin = whole.left() - whole.bottom(), last = std::min(origin + span, c.right() - c.top());
        for (double k = firstOnGrid(origin, step, c.left() - c.bottom()); k <= last; k += step)
            p->drawLine(QPointF(k + c.top(), c.top()), QPointF(k + c.bottom(), c.bottom()));
    }
    p->restore();
}

void paintLine(WorkArea *wa, double x1, double y1, double x2, double y2);

// The figure with its curves made polygons a hundredth of the library's usual tolerance from them
// (0.00005 mm), so that a cut figure's curves on the paper lie where the whole curves would.
QPainterPath finelyFlattened(const QPainterPath &figure)
{
    constexpr double Fine = 100;
    QPainterPath flat;
    flat.setFillRule(figure.fillRule());
    const QTransform back = QTransform::fromScale(1 / Fine, 1 / Fine);
    for (const QPolygonF &outline : figure.toSubpathPolygons(QTransform::fromScale(Fine, Fine)))
        flat.addPolygon(back.map(outline));
    return flat;
}

// The dash offset (in pen widths) where a stroke that starts length units into its outline goes on.
double dashOffsetAt(const QPen &pen, double length)
{
    if (pen.style() != Qt::CustomDashLine || length <= 0)
        return pen.dashOffset();
    double pattern = 0;
    for (const qreal d : pen.dashPattern())
        pattern += d;
    return pattern > 0 ? std::fmod(pen.dashOffset() + length / pen.widthF(), pattern) : pen.dashOffset();
}

// The outline of a figure that reaches beyond area, as the whole outline draws it there: each
// outline is followed from its start, and each stretch of it within area is stroked on its own,
// its dashes going on where the whole outline has them. A closed outline's stretch that runs
// through its start is one stroke, joined there, when the pen is solid (a dashed outline starts its
// pattern afresh there anyway).
void strokeOutlineWithin(QPainter *p, const QPen &pen, const QPainterPath &figure, const QRectF &area)
{
    const bool solid = pen.style() == Qt::SolidLine;
    for (const QPolygonF &outline : finelyFlattened(figure).toSubpathPolygons()) {
        if (outline.size() < 2)
            continue;
        const bool closed = outline.isClosed();
        struct Stretch { QPolygonF points; double from; };
        std::vector<Stretch> stretches;
        bool open = false;        // the last stretch goes on at the current point
        bool startsAtFirst = false;
        double length = 0;
        for (qsizetype i = 0; i + 1 < outline.size(); ++i) {
            QPointF a = outline[i], b = outline[i + 1];
            const double edge = QLineF(a, b).length();
            double t0 = 0;
            if (!clipSegment(a, b, area, t0)) {
                open = false;
                length += edge;
                continue;
            }
            const bool cutAtStart = t0 > 0, cutAtEnd = b != outline[i + 1];
            if (!open || cutAtStart) {
                stretches.push_back({QPolygonF{a}, length + t0 * edge});
                if (i == 0 && !cutAtStart)
                    startsAtFirst = true;
            }
            stretches.back().points << b;
            open = !cutAtEnd;
            length += edge;
        }
        if (solid && closed && open && startsAtFirst && stretches.size() > 1) {
            // The last stretch ends where the first begins: one stroke through the start.
            QPolygonF joined = stretches.back().points;
            joined.removeLast();
            joined << stretches.front().points;
            stretches.front() = {joined, stretches.back().from};
            stretches.pop_back();
        }
        for (const Stretch &s : stretches) {
            QPen piece = pen;
            piece.setDashOffset(dashOffsetAt(pen, s.from));
            QPainterPath path;
            if (solid && closed && stretches.size() == 1 && open && startsAtFirst && s.points.size() == outline.size()) {
                path.addPolygon(outline);   // never cut after all: the closed outline as it is
                path.closeSubpath();
            } else {
                path.addPolygon(s.points);
            }
            p->strokePath(path, piece);
        }
    }
}

// How far beyond the paper a figure may reach and still be drawn whole: its pieces off the paper
// cost little (a few thousand dashes or hatches at most), and its curves stay the curves the
// renderer draws. Beyond that it is cut (its curves then become fine polygons).
constexpr double WholeFigureReach = 100000;   // one metre

void fillPattern(WorkArea *wa, QPainter *p, const QPainterPath &figure)
{
    const QRectF area = drawableArea(wa, p), whole = figure.boundingRect();
    QPainterPath path = figure;
    bool cut = false;
    if (!within(whole, area.adjusted(-WholeFigureReach, -WholeFigureReach, WholeFigureReach, WholeFigureReach))) {
        if (whole.width() == 0 || whole.height() == 0) {
            // A flat figure has nothing to fill: its outline is a line.
            if (wa->outline)
                paintLine(wa, whole.left(), whole.top(), whole.right(), whole.bottom());
            return;
        }
        QPainterPath bounds;
        bounds.addRect(area);
        path = finelyFlattened(figure).intersected(bounds);
        cut = true;
    }
    if (!path.isEmpty()) {
        if (wa->whiteBackground)
            p->fillPath(path, Qt::white);
        switch (wa->pattern) {
        case 0: p->fillPath(path, wa->colour()); break;
        case 10: p->fillPath(path, QColor(0xD0, 0xD0, 0xD0)); break;
        case 11: p->fillPath(path, Qt::white); break;
        case 1: break;
        default: paintHatches(wa, p, path, whole); break;
        }
    }
    if (!wa->outline)
        return;
    // The outline of the whole figure, never the edge of the cut: a cut is no line of the figure.
    if (cut)
        strokeOutlineWithin(p, linePen(wa), figure, area);
    else
        p->strokePath(path, linePen(wa));
}

QRectF boxOf(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return QRectF(QPointF(std::min(x1, x2), std::min(y1, y2)), QPointF(std::max(x1, x2), std::max(y1, y2)));
}

void paintLine(WorkArea *wa, double x1, double y1, double x2, double y2)
{
    if (QPainter *p = wa->canvas()) {
        QPointF a(x1, y1), b(x2, y2);
        double t0 = 0;
        if (!clipSegment(a, b, drawableArea(wa, p), t0))
            return;
        QPen pen = linePen(wa);
        if (t0 > 0 && pen.style() == Qt::CustomDashLine) {
            // The dashes go on where the cut-off part would have left them.
            double pattern = 0;
            for (const qreal d : pen.dashPattern())
                pattern += d;
            const double skipped = t0 * QLineF(x1, y1, x2, y2).length() / pen.widthF();
            pen.setDashOffset(std::fmod(skipped, pattern));
        }
        p->setPen(pen);
        p->drawLine(a, b);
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

}  // namespace

namespace detail {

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

}  // namespace detail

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

namespace {
// Form offsets are held within 10 km of the paper, as the drawing engine holds its margins: what
// lies that far off shows no more than at any greater distance.
int heldFormOffset(int32_t v)
{
    constexpr int32_t Far = 1'000'000'000;
    return std::clamp(v, -Far, Far);
}
}  // namespace

int CoSetLong(int32_t setting, int32_t value, WorkArea *wa)
{
    auto finish = [&](int status) { return done("CoSetLong", status, setting, value); };
    if (!hasJob(wa))
        return finish(-1);
    switch (setting) {
    case 3: wa->whiteBackground = value == 0; break;
    case 4: wa->outline = value != 0; break;
    case 8: wa->formX = heldFormOffset(value); break;
    case 9: wa->formY = heldFormOffset(value); break;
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
