#pragma once
// Generator of large project files for benchmarks and for trying the program on realistic sizes.
//
// The file is made as the program makes a project: created with the project schema and seeded
// by TCreateProDataBase::InitData as a "2009清单范本" bill on book 318 (部颁公路工程预算定额(2007)
// in sysdata/定额, read with its key). Its items hang under the template's chapters 第200章,
// 第300章 and 第400章, so that the chapter totals, the formula rows and TOTAL roll up. Each leaf
// bill takes one table of the library's chapter (路基, 路面, 桥涵) with the bill unit of its quotas;
// its quota rows are library quotas with their resource lines, written as applying a quota
// writes them: the quantity formula carries the unit factor (q/1000 for a 1000m3 quota under a
// bill in m3), machines come with their shift-cost composition, mixes become project mixes with
// their materials. Prices and totals are left to the program's recalculation (刷新造价).
// The same size always gives the same file content.

#include <QString>

namespace db {
class Connection;
}

struct LargeProjectSize {
    int bills = 5000;            // 项目清单表 rows, the template's fixed rows included
    int levels = 5;              // depth of the bill tree (the template's chapters are level 2)
    int quotas = 20000;          // 清单定额表 rows, spread over the leaf bills
    // 清单定额人材机 rows aimed at: the quotas are library quotas with their own lines, chosen
    // so that their lines come close to this number (within a few per cent when the library's
    // quotas allow it).
    int resourceLines = 200000;
    // The bill's shape below the chapters. By default the shipped template's: items ("201-1")
    // under their chapter, sub-items ("-a", then "-1") below them. With sectionRows, the earlier
    // shape: a section row ("201") under the chapter over its items ("201-1"), whose sub-items
    // carry the full number ("201-1-a").
    bool sectionRows = false;
};

// The quota library the generator reads, beside the program (sysdata/定额/...).
QString largeProjectLibraryPath();

// Writes the project file at path (an existing file is replaced) and returns path, or an empty
// text when the file could not be written (the reason in *error): the library or the fee-rate
// file is missing, or the seeding failed.
QString makeLargeProject(const QString& path, const LargeProjectSize& size = {}, QString* error = nullptr);

// For the benchmarks: the project of the default size, written once per run into a temporary
// folder; the run stops with the reason when it cannot be written.
const QString& benchLargeProject();
// The same at four times the default size (bills, quotas and resource lines), for the figures
// that must not grow with the project.
const QString& benchLargeProject4x();

// For the benchmarks: benchLargeProject() copied into mem as the program opens it; the run
// stops with the reason when it cannot be read.
void loadBenchLargeProject(db::Connection& mem);
