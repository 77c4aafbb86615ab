#include "report_data.h"

#include <cstring>

namespace rpt {

int TReportTable::fieldIndex(const QString& name) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TReportTable::value(int row, int field) const
{
    const size_t at = size_t(row) * size_t(fields_.size()) + size_t(field);
    const Value& c = values_[at];
    switch (kinds_[at]) {
    case Null: return {};
    case Integer: return QVariant(qlonglong(c.i));
    case Real: return QVariant(c.d);
    case Text:
        // An empty text reads back empty, not null, as SQLite gives it.
        return c.text.size == 0 ? QVariant(QString::fromUtf8("", 0))
                                : QVariant(QString::fromUtf8(text_.data() + c.text.offset, qsizetype(c.text.size)));
    case Other: return others_[c.text.size];
    }
    return {};
}

QVariant TReportTable::value(int row, const QString& field) const
{
    const int f = fieldIndex(field);
    if (f < 0 || row < 0 || row >= rowCount()) return {};
    return value(row, f);
}

void TReportTable::appendRow()
{
    Value empty;
    empty.i = 0;
    values_.insert(values_.end(), size_t(fields_.size()), empty);
    kinds_.insert(kinds_.end(), size_t(fields_.size()), Null);
    ++rows_;
}

void TReportTable::setText(int field, QByteArrayView utf8)
{
    Value& c = set(field, Text);
    c.text.offset = std::uint32_t(text_.size());
    c.text.size = std::uint32_t(utf8.size());
    text_.insert(text_.end(), utf8.data(), utf8.data() + utf8.size());
}

void TReportTable::setValue(int field, const QVariant& v)
{
    // Null values of a type (a null QString, a QVariant made from a type alone) are kept as
    // they are, so they read back null.
    switch (v.typeId()) {
    case QMetaType::UnknownType: set(field, Null); return;
    case QMetaType::LongLong:
        if (!v.isNull()) return setInteger(field, v.toLongLong());
        break;
    case QMetaType::Double:
        if (!v.isNull()) return setReal(field, v.toDouble());
        break;
    case QMetaType::QString: {
        const QString& s = *static_cast<const QString*>(v.constData());
        if (!s.isNull()) return setText(field, s.toUtf8());
        break;
    }
    default: break;
    }
    set(field, Other).text.size = std::uint32_t(others_.size());
    others_.push_back(v);
}

void TReportTable::addRow(std::vector<QVariant> row)
{
    appendRow();
    const size_t n = std::min(row.size(), size_t(fields_.size()));
    for (size_t i = 0; i < n; ++i) setValue(int(i), row[i]);
}

void TReportTable::squeeze()
{
    values_.shrink_to_fit();
    kinds_.shrink_to_fit();
    text_.shrink_to_fit();
    others_.shrink_to_fit();
}

}  // namespace rpt
