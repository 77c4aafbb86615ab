#include "report_data.h"

#include <bit>
#include <cstring>

namespace rpt {

int TReportTable::fieldIndex(const QString& name) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

size_t TReportTable::slot(int row, int field) const
{
    static_assert(sizeof(Kind) == 1 && Null == 0);
    // Every read of a value counts the values before it in its row (rows of the long tables have
    // dozens of fields): eight kinds at a time, each byte folded onto its lowest bit.
    const Kind* kinds = kinds_.data() + size_t(row) * size_t(fields_.size());
    size_t at = rowStart_[size_t(row)];
    int f = 0;
    for (; f + 8 <= field; f += 8) {
        std::uint64_t w;
        std::memcpy(&w, kinds + f, sizeof w);
        w |= w >> 4;
        w |= w >> 2;
        w |= w >> 1;
        at += size_t(std::popcount(w & 0x0101010101010101ULL));
    }
    for (; f < field; ++f)
        at += kinds[f] != Null;
    return at;
}

TReportTable::Value& TReportTable::set(int field, Kind kind)
{
    const int row = rows_ - 1;
    Kind& k = kinds_[size_t(row) * size_t(fields_.size()) + size_t(field)];
    if (k != Null) {
        k = kind;
        return values_[slot(row, field)];
    }
    k = kind;
    Value empty;
    empty.i = 0;
    // Sources fill a row field by field, in order: the value then goes at the end.
    if (field > lastFilled_) {
        lastFilled_ = field;
        values_.push_back(empty);
        return values_.back();
    }
    return *values_.insert(values_.begin() + std::ptrdiff_t(slot(row, field)), empty);
}

void TReportTable::clear(int field)
{
    const int row = rows_ - 1;
    Kind& k = kinds_[size_t(row) * size_t(fields_.size()) + size_t(field)];
    if (k == Null)
        return;
    values_.erase(values_.begin() + std::ptrdiff_t(slot(row, field)));
    k = Null;
    if (field == lastFilled_) {
        const Kind* kinds = kinds_.data() + size_t(row) * size_t(fields_.size());
        while (lastFilled_ >= 0 && kinds[lastFilled_] == Null)
            --lastFilled_;
    }
}

QVariant TReportTable::value(int row, int field) const
{
    const Kind kind = kinds_[size_t(row) * size_t(fields_.size()) + size_t(field)];
    if (kind == Null)
        return {};
    const Value& c = values_[slot(row, field)];
    switch (kind) {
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
    rowStart_.push_back(std::uint32_t(values_.size()));
    kinds_.insert(kinds_.end(), size_t(fields_.size()), Null);
    lastFilled_ = -1;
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
    case QMetaType::UnknownType: clear(field); return;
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
    rowStart_.shrink_to_fit();
    kinds_.shrink_to_fit();
    text_.shrink_to_fit();
    others_.shrink_to_fit();
}

}  // namespace rpt
