#pragma once
// Generator of large project files for benchmarks: a project file in the current layout with
// a bill tree, quotas under its leaf bills, their resource lines and the resources they use,
// filled with plausible codes, names, units and quantities. The same size always gives the
// same file content.

#include <QString>

namespace db {
class Connection;
}

struct LargeProjectSize {
    int bills = 5000;            // 项目清单表 rows
    int levels = 5;              // depth of the bill tree
    int quotas = 20000;          // 清单定额表 rows, spread over the leaf bills
    int resourceLines = 200000;  // 清单定额人材机 rows, spread over the quotas
    int resources = 600;         // 人材机代码 rows (labour, materials, machines), all in use
};

// Writes the project file at path (an existing file is replaced) and returns path, or an empty
// text when the file could not be written (the reason in *error).
QString makeLargeProject(const QString& path, const LargeProjectSize& size = {}, QString* error = nullptr);

// For the benchmarks: the project of the default size, written once per run into a temporary
// folder; the run stops with the reason when it cannot be written.
const QString& benchLargeProject();

// For the benchmarks: benchLargeProject() copied into mem as the program opens it; the run
// stops with the reason when it cannot be read.
void loadBenchLargeProject(db::Connection& mem);
