#pragma once
// What the drawing library's tests share: CP932 texts, the values of a print job, a work area that
// goes with the test, the form file every job is given, and files written for a test.
#include "platform/codraw/CoDraw.h"
#include "common/SjisText.h"
#include "testing/NaloTest.h"

#include <QByteArray>
#include <QFile>
#include <gtest/gtest.h>

namespace codrawtest {

inline QByteArray sj(const QString &s) { return sjis::encode(s); }

inline constexpr int32_t PrintJob[10] = {0, 0, 1, 100, 0, 0, 0, 0, 0, 0};

// A work area of the test's own (kept by the process, as the drawing engine keeps its one); a job
// the test left open is discarded with it.
struct Area {
    codraw::WorkArea *wa = codraw::createWorkArea();
    ~Area() { codraw::CoAbort(wa); }
};

inline QByteArray dummyForm() { return nalotest::sourcePath(QStringLiteral("platform/codraw/DUMMY.FED")).toLocal8Bit(); }

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace codrawtest
