#pragma once
// What the layout reads rows through. The report page's data-source registry implements
// TReportDataSource over the project's queries; tests implement it over literal tables.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace rpt {

// A fully fetched query result. Field names are matched without regard to case.
class TReportTable {
public:
    TReportTable() = default;
    explicit TReportTable(QStringList fieldNames) : fields_(std::move(fieldNames)) {}

    const QStringList& fieldNames() const { return fields_; }
    int fieldIndex(const QString& name) const;  // -1 when absent
    int rowCount() const { return int(rows_.size()); }
    const QVariant& value(int row, int field) const { return rows_[size_t(row)][size_t(field)]; }
    QVariant value(int row, const QString& field) const;  // invalid QVariant when absent

    void addRow(std::vector<QVariant> row);  // padded or cut to the field count

private:
    QStringList fields_;
    std::vector<std::vector<QVariant>> rows_;
};

struct TQueryResult {
    bool ok = false;
    QString error;  // the failing statement and SQLite's message
    TReportTable table;
};

class TReportDataSource {
public:
    virtual ~TReportDataSource() = default;

    // Whether templates may name this alias.
    virtual bool hasAlias(const QString& alias) const = 0;

    // Runs the alias's query. For a detail band `master` is the current row of its parent band's
    // table (masterRow in master): the query's parameters (:ITEM_CODE, :ID, :编号) take the values
    // of the master fields of the same names. For a top-level band master is nullptr.
    virtual TQueryResult open(const QString& alias, const TReportTable* master, int masterRow) = 0;
};

}  // namespace rpt
