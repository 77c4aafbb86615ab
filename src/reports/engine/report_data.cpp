#include "report_data.h"

namespace rpt {

int TReportTable::fieldIndex(const QString& name) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TReportTable::value(int row, const QString& field) const
{
    const int f = fieldIndex(field);
    if (f < 0 || row < 0 || row >= rowCount()) return {};
    return value(row, f);
}

void TReportTable::addRow(std::vector<QVariant> row)
{
    row.resize(size_t(fields_.size()));
    rows_.push_back(std::move(row));
}

}  // namespace rpt
