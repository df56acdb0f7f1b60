#pragma once
// What the benchmarks over many delivery rows share: a copy of the delivered database in their
// temporary folder with one customer, its rows written by the benchmark in one transaction (the
// time it took is printed), and the median of a benchmark's runs.
#include "platform/database/Dao.h"
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace nalobench {

struct BenchDatabase {
    dao::DatabasePtr db;
    qint64 customer = 0;   // "C0001", the customer of every row written
};

// The delivered database at templatePath copied into dir as "Nalo5.MDB" (readable and writable by
// its owner only), with the customer, then rows written by fill(db, customer, row) for each of the
// given number of rows, in one transaction. Nothing when the copy fails (said on stderr).
inline std::optional<BenchDatabase> benchDatabase(const QTemporaryDir &dir, const char *templatePath, int rows,
                                                  const std::function<void(dao::Database &, qint64, int)> &fill)
{
    const QString path = dir.filePath(QStringLiteral("Nalo5.MDB"));
    if (!QFile::copy(QString::fromLocal8Bit(templatePath), path)) {
        std::fprintf(stderr, "cannot copy %s\n", templatePath);
        return std::nullopt;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    BenchDatabase bench{dao::Database::open(path)};
    bench.db->execute(QStringLiteral("INSERT INTO M_CompanyGroup (CodeCompanyGroup, NameCompanyGroup) VALUES ('C0001', 'Bench')"));
    bench.customer = bench.db->lastInsertId();
    QElapsedTimer timer;
    timer.start();
    {
        dao::Transaction t(*bench.db);
        for (int i = 0; i < rows; ++i)
            fill(*bench.db, bench.customer, i);
        t.commit();
    }
    std::printf("rows written: %d in %.0f ms\n", rows, double(timer.elapsed()));
    return bench;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace nalobench
