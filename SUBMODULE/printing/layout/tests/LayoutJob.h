#pragma once
// A drawing-engine job on a fake printer with the call recorder on, as a print run opens it before
// it draws a layout; the log starts empty.
#include "SUBMODULE/drawing/JorvDraw.h"
#include "platform/codraw/CoDraw.h"
#include "platform/printers/FakePrinters.h"
#include "testing/NaloTest.h"
#include <QRegularExpression>
#include <QStringList>
#include <initializer_list>
#include <gtest/gtest.h>
#include <ostream>

// Texts in failure messages as UTF-8.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

// A text written in UTF-8, and a list of them (the calls a log should hold).
using nalotest::u;
inline QStringList lines(std::initializer_list<const char *> l)
{
    QStringList out;
    for (const char *s : l)
        out << u(s);
    return out;
}

struct RecordedLayoutJob {
    static std::shared_ptr<printers::FakePrinterSystem> printerSystem()
    {
        auto sys = std::make_shared<printers::FakePrinterSystem>();
        sys->printerList.push_back(printers::FakePrinterSystem::standardPrinter(QStringLiteral("Office")));
        sys->platformDefault = QStringLiteral("Office");
        return sys;
    }
    printers::ScopedPrinterSystem printerSet{printerSystem()};
    codraw::Recorder rec;

    RecordedLayoutJob()
    {
        jorvdraw::PrintStartRecord r;
        r.setFormFile(nalotest::sourcePath(QStringLiteral("platform/codraw/DUMMY.FED")));
        EXPECT_EQ(jorvdraw::PrintStart(&r, "layout"), 0);
        rec.clear();
    }
    ~RecordedLayoutJob() { jorvdraw::PrintCancel(); }

    // The calls logged so far without their statuses ("CoSetLong(4, 1)").
    QStringList calls() const
    {
        QStringList out;
        for (const QString &line : rec.lines())
            out << QString(line).remove(QRegularExpression(QStringLiteral(" = -?\\d+$")));
        return out;
    }
    QStringList take()
    {
        const QStringList c = calls();
        rec.clear();
        return c;
    }
};
