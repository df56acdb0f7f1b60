#pragma once
// What the drawing library's files share: the work area with its job and drawing state, the call
// log, and the few steps one part of the library takes from another (bars, form texts, form file
// statuses). Private to the library: its callers include CoDraw.h.
#include "CoDraw.h"
#include "FormFile.h"
#include "platform/printers/Printers.h"

#include <QColor>
#include <QPainter>
#include <cstring>
#include <memory>
#include <vector>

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

namespace detail {

extern Recorder *g_recorder;
// Figures are cut to the paper before they are drawn (true); a test seam draws them whole instead,
// to compare what lies on the paper.
extern bool g_cutFigures;

bool known(WorkArea *wa);
bool hasJob(WorkArea *wa);
QString text(const char *s);

QString logArg(int32_t v);
QString logArg(const char *s);
QString logArg(const QString &s);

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

QString joinInts(const int32_t *v, int n);

// Code 39 (CoDrawFigures.cpp), also drawn by a "James CODE39" text face.
void paintBars(QPainter *p, const std::vector<double> &elements, double x, double y, double height, const QColor &c);
// Text (CoDrawText.cpp), also drawn by form files.
void printFormText(WorkArea *wa, const FormItem &item, const QByteArray &bytes);
// Form files (CoDrawFigures.cpp), also loaded when a job starts.
int loadStatus(FormLoad r);

}  // namespace detail

}  // namespace codraw
