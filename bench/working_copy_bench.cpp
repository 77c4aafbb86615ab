// Opening and saving a large project: the file copied into an in-memory database with its
// report working tables, and the copy written back. Each is set against its floor, a plain
// table-by-table copy (ATTACH, CREATE, INSERT INTO ... SELECT * per table, one transaction)
// without the checks, upgrades and working tables of the program's own path; after the cases a
// run prints both ratios against their targets at 1x and at 4x of the generated project, each
// side made in this one process, and the save over a file changed since it was read, whose
// pages are read again (run with --no_summary to leave them out). The program reads
// a plain file whole into memory before copying it, which is faster than the engine's reading of
// the attached file page by page: opening is also set against the same plain copy made from the
// file read whole first, without a target.
#include "bench_main.h"
#include "db/database.h"
#include "large_project.h"
#include "public_var.h"
#include "working_copy.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace {

struct SchemaSql {
    QStringList tables, indexes;  // CREATE statements
    QStringList names;            // the tables
};

// The project file's tables and indexes, as the file defines them.
const SchemaSql& projectSchema()
{
    static const SchemaSql s = [] {
        // Both sizes of the generated project have the same layout.
        SchemaSql r;
        db::Connection f = db::Connection::open(benchLargeProject(), db::OpenMode::ReadOnly);
        const db::DataSet ds = f.query(QStringLiteral(
            "select type,name,sql from sqlite_master where type in ('table','index') and sql is not null and "
            "name not like 'sqlite%' order by type='index',rowid"));
        for (int i = 0; i < ds.rowCount(); ++i) {
            const bool table = ds.text(i, QStringLiteral("type")) == QStringLiteral("table");
            (table ? r.tables : r.indexes) << ds.text(i, QStringLiteral("sql"));
            if (table)
                r.names << ds.text(i, QStringLiteral("name"));
        }
        return r;
    }();
    return s;
}

// The floor of opening: the file's tables created in mem and filled from it, then its indexes.
void copyAttached(db::Connection& mem)
{
    const SchemaSql& s = projectSchema();
    {
        db::Transaction t(mem);
        for (int i = 0; i < s.tables.size(); ++i) {
            mem.exec(s.tables[i]);
            mem.exec(QStringLiteral("insert into main.%1 select * from fromdata.%1").arg(db::ident(s.names[i])));
        }
        for (const QString& sql : s.indexes)
            mem.exec(sql);
        t.commit();
    }
    mem.exec(QStringLiteral("detach fromdata"));
}

void plainLoad(db::Connection& mem, const QString& path)
{
    mem.exec(QStringLiteral("attach %1 as fromdata KEY ''").arg(db::quoted(path)));
    copyAttached(mem);
}

// The same copy from the file's bytes read whole with ordinary reads and attached read-only.
void plainLoadFromMemory(db::Connection& mem, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    const qint64 size = f.size();
    const std::unique_ptr<unsigned char[]> bytes(new unsigned char[size_t(size)]);
    if (f.read(reinterpret_cast<char*>(bytes.get()), size) != size) {
        std::fprintf(stderr, "short read of %s\n", qPrintable(path));
        std::exit(1);
    }
    mem.exec(QStringLiteral("attach ':memory:' as fromdata KEY ''"));
    if (sqlite3_deserialize(mem.handle(), "fromdata", bytes.get(), size, size, SQLITE_DESERIALIZE_READONLY) !=
        SQLITE_OK) {
        std::fprintf(stderr, "cannot attach the bytes of %s\n", qPrintable(path));
        std::exit(1);
    }
    copyAttached(mem);
}

// The floor of saving: a new file with the project's tables and indexes, filled from mem in
// one transaction, with the engine's default settings.
void plainSave(db::Connection& mem, const QString& path)
{
    const SchemaSql& s = projectSchema();
    {
        db::Connection f = db::Connection::open(path, db::OpenMode::Create);
        db::Transaction t(f);
        for (const QString& sql : s.tables + s.indexes)
            f.exec(sql);
        t.commit();
    }
    mem.exec(QStringLiteral("attach %1 as todata KEY ''").arg(db::quoted(path)));
    {
        db::Transaction t(mem);
        for (const QString& name : s.names)
            mem.exec(QStringLiteral("insert into todata.%1 select * from main.%1").arg(db::ident(name)));
        t.commit();
    }
    mem.exec(QStringLiteral("detach todata"));
}

void BM_LoadProject(benchmark::State& state)
{
    const QString& path = benchLargeProject();
    for (auto _ : state) {
        db::Connection mem = db::Connection::memory();
        QString err;
        if (!WorkingCopy::loadProject(mem, path, &err))
            state.SkipWithError(qPrintable(err));
        benchmark::DoNotOptimize(mem.handle());
    }
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond);

void BM_SaveProject(benchmark::State& state)
{
    const QString& path = benchLargeProject();
    db::Connection mem = db::Connection::memory();
    QString err;
    if (!WorkingCopy::loadProject(mem, path, &err)) {
        state.SkipWithError(qPrintable(err));
        return;
    }
    for (auto _ : state) {
        if (!TPublicVar::ProDatamemtofile(mem, path, QStringLiteral("大项目"), &err))
            state.SkipWithError(qPrintable(err));
    }
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Opening and saving against their floors, the minimum of a few rounds.
void summary(const char* size, const QString& path, int rounds)
{
    QTemporaryDir dir;
    const QString copy = dir.path() + QStringLiteral("/copy.NGL");
    const double inf = std::numeric_limits<double>::infinity();
    double loadFromMemory = inf;
    double load = inf, loadFloor = inf, save = inf, saveFloor = inf, saveChanged = inf;
    QString err;
    // The side that runs first in a round finds the allocator and the file system colder: the
    // sides take turns at going first.
    for (int i = 0; i < rounds; ++i) {
        const bool floorFirst = i % 2 == 1;
        QElapsedTimer t;
        db::Connection mem = db::Connection::memory();
        db::Connection plain = db::Connection::memory();
        const auto ownLoad = [&] {
            t.restart();
            if (!WorkingCopy::loadProject(mem, path, &err)) {
                std::fprintf(stderr, "%s\n", qPrintable(err));
                std::exit(1);
            }
            load = std::min(load, msSince(t));
        };
        const auto floorLoad = [&] {
            t.restart();
            plainLoad(plain, path);
            loadFloor = std::min(loadFloor, msSince(t));
        };
        const auto memoryFloorLoad = [&] {
            db::Connection other = db::Connection::memory();
            t.restart();
            plainLoadFromMemory(other, path);
            loadFromMemory = std::min(loadFromMemory, msSince(t));
        };
        // The save writes over the project file as the program does; the floor writes a new file.
        const auto ownSave = [&](double& best) {
            t.restart();
            if (!TPublicVar::ProDatamemtofile(mem, path, QStringLiteral("大项目"), &err)) {
                std::fprintf(stderr, "%s\n", qPrintable(err));
                std::exit(1);
            }
            best = std::min(best, msSince(t));
        };
        const auto ownSaves = [&] {
            ownSave(save);
            // The same save over a file that someone else touched since the program read it.
            {
                QFile f(path);
                if (f.open(QIODevice::ReadWrite))
                    f.setFileTime(QDateTime::currentDateTime().addSecs(i + 1), QFileDevice::FileModificationTime);
            }
            ownSave(saveChanged);
        };
        const auto floorSave = [&] {
            QFile::remove(copy);
            t.restart();
            plainSave(mem, copy);
            saveFloor = std::min(saveFloor, msSince(t));
        };
        // The copy read whole first goes first in half of the rounds, last in the others.
        if (i % 4 >= 2)
            memoryFloorLoad();
        if (floorFirst) {
            floorLoad();
            ownLoad();
            floorSave();
            ownSaves();
        } else {
            ownLoad();
            floorLoad();
            ownSaves();
            floorSave();
        }
        if (i % 4 < 2)
            memoryFloorLoad();
    }
    std::printf("\nOpening and saving at %s against a plain table-by-table copy (minimum of %d rounds)\n", size, rounds);
    const auto line = [](const char* what, double ms, double floor, double target) {
        const double ratio = ms / floor;
        std::printf("%-40s %8.1f ms   floor %8.1f ms   ratio %5.2f   target <= %.1f %s\n", what, ms, floor, ratio, target,
                    ratio <= target ? "met" : "NOT met");
    };
    line("Opening (WorkingCopy::loadProject)", load, loadFloor, 1.2);
    std::printf("%-40s %8.1f ms   floor %8.1f ms   ratio %5.2f\n", "Opening, against the copy read whole first", load,
                loadFromMemory, load / loadFromMemory);
    line("Saving (TPublicVar::ProDatamemtofile)", save, saveFloor, 1.3);
    // A file changed since it was read has its pages read again before the save; no target.
    std::printf("%-40s %8.1f ms   floor %8.1f ms   ratio %5.2f\n", "Saving a file changed since it was read", saveChanged,
                saveFloor, saveChanged / saveFloor);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool withSummary = !takeFlag(argc, argv, "--no_summary");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (withSummary) {
        summary("1x", benchLargeProject(), 8);
        summary("4x", benchLargeProject4x(), 4);
    }
    return 0;
}
