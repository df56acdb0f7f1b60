// The generator of equal forms of the free condition (tests/EqualForms.h) on demand: any number of
// groups from any seed. Usage: EqualFormsTool [seed] [groups]. Prints each group whose forms list
// different rows, and exits 1 when there is one.
#include "SUBMODULE/dataview/tests/EqualForms.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const quint64 seed = argc > 1 ? QByteArray(argv[1]).toULongLong() : 112;
    const int groups = argc > 2 ? QByteArray(argv[2]).toInt() : 10000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    dao::DatabasePtr db = dao::Database::create(dir.filePath(QStringLiteral("forms.db")));
    nalotest::equalforms::createFixture(*db);
    QElapsedTimer timer;
    timer.start();
    const QStringList found = nalotest::equalforms::differences(*db, seed, groups);
    for (const QString &f : found)
        std::printf("%s\n", qPrintable(f));
    std::printf("seed %llu: %d groups, %lld differ, %lld ms\n", static_cast<unsigned long long>(seed), groups,
                static_cast<long long>(found.size()), static_cast<long long>(timer.elapsed()));
    return found.isEmpty() ? 0 : 1;
}
