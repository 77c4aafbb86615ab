#include "report_data.h"

#include <bit>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace rpt {

// The texts of a table by their bytes, each kept as its place in text_ (offset and size in one
// number), so the index stays right as text_ grows and moves.
class TReportTable::TextIndex {
public:
    explicit TextIndex(const std::vector<char>& text) : set_(64, Hash{&text}, Equal{&text}) {}
    // The offset of a text held, or of the bytes just added at the end of text_ for it.
    std::uint32_t intern(std::vector<char>& text, std::string_view bytes)
    {
        const auto it = set_.find(bytes);
        if (it != set_.end())
            return std::uint32_t(*it >> 32);
        const std::uint64_t at = text.size();
        text.insert(text.end(), bytes.begin(), bytes.end());
        set_.insert(at << 32 | bytes.size());
        return std::uint32_t(at);
    }

private:
    static std::string_view view(const std::vector<char>* text, std::uint64_t key)
    {
        return std::string_view(text->data() + (key >> 32), size_t(key & 0xFFFFFFFFu));
    }
    struct Hash {
        using is_transparent = void;
        const std::vector<char>* text;
        size_t operator()(std::uint64_t key) const { return std::hash<std::string_view>()(view(text, key)); }
        size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>()(bytes); }
    };
    struct Equal {
        using is_transparent = void;
        const std::vector<char>* text;
        bool operator()(std::uint64_t a, std::uint64_t b) const { return view(text, a) == view(text, b); }
        bool operator()(std::string_view a, std::uint64_t b) const { return a == view(text, b); }
        bool operator()(std::uint64_t a, std::string_view b) const { return view(text, a) == b; }
    };
    std::unordered_set<std::uint64_t, Hash, Equal> set_;
};

void TReportTable::TextIndexDelete::operator()(TextIndex* index) const { delete index; }

TReportTable::TReportTable(TReportTable&&) noexcept = default;
TReportTable& TReportTable::operator=(TReportTable&&) noexcept = default;
TReportTable::~TReportTable() = default;

TReportTable::TReportTable(const TReportTable& o)
    : fields_(o.fields_), rows_(o.rows_), values_(o.values_), rowStart_(o.rowStart_), kinds_(o.kinds_),
      lastFilled_(o.lastFilled_), text_(o.text_), others_(o.others_)
{
    // The index of texts belongs to a table being put together; a copy is complete.
}

TReportTable& TReportTable::operator=(const TReportTable& o)
{
    if (this != &o)
        *this = TReportTable(o);
    return *this;
}

void TReportTable::appendRows(const TReportTable& o)
{
    const size_t n = size_t(fields_.size());
    if (size_t(o.fields_.size()) != n || o.rows_ == 0)
        return;
    if (!textIndex_) {
        // The texts this table holds already can be shared too.
        textIndex_.reset(new TextIndex(text_));
        for (int r = 0, k = 0; r < rows_; ++r)
            for (int f = 0; f < int(n); ++f) {
                const Kind kind = kindAt(r, f);
                if (kind == Null)
                    continue;
                if (kind == Text)
                    textIndex_->intern(text_,
                                       std::string_view(text_.data() + values_[size_t(k)].text.offset, values_[size_t(k)].text.size));
                ++k;
            }
    }
    const size_t base = values_.size();
    for (int r = 0; r < o.rows_; ++r)
        rowStart_.push_back(std::uint32_t(base + o.rowStart_[size_t(r)]));
    kinds_.insert(kinds_.end(), o.kinds_.begin(), o.kinds_.end());
    values_.insert(values_.end(), o.values_.begin(), o.values_.end());
    // The values come in the order of their kinds: texts and other values get their new places.
    size_t k = base;
    for (int r = 0; r < o.rows_; ++r) {
        for (int f = 0; f < int(n); ++f) {
            const Kind kind = o.kindAt(r, f);
            if (kind == Null)
                continue;
            Value& v = values_[k++];
            if (kind == Text) {
                v.text.offset = textIndex_->intern(text_, std::string_view(o.text_.data() + v.text.offset, v.text.size));
            } else if (kind == Other) {
                others_.push_back(o.others_[size_t(v.text.size)]);
                v.text.size = std::uint32_t(others_.size() - 1);
            }
        }
    }
    rows_ += o.rows_;
    // The last row is complete: a field set on it from here goes in its place.
    lastFilled_ = int(n) - 1;
}

int TReportTable::fieldIndex(const QString& name) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

size_t TReportTable::slot(int row, int field) const
{
    static_assert(Null == 0 && Other < 16);
    // Every read of a value counts the values before it in its row (rows of the long tables have
    // dozens of fields): sixteen kinds at a time, each half byte folded onto its lowest bit.
    const std::uint8_t* kinds = kinds_.data() + size_t(row) * rowKindBytes();
    size_t at = rowStart_[size_t(row)];
    int f = 0;
    for (; f + 16 <= field; f += 16) {
        std::uint64_t w;
        std::memcpy(&w, kinds + f / 2, sizeof w);
        w |= w >> 2;
        w |= w >> 1;
        at += size_t(std::popcount(w & 0x1111111111111111ULL));
    }
    for (; f < field; ++f)
        at += ((kinds[f / 2] >> (4 * (f & 1))) & 0xF) != Null;
    return at;
}

TReportTable::Value& TReportTable::set(int field, Kind kind)
{
    const int row = rows_ - 1;
    const Kind was = kindAt(row, field);
    setKindAt(row, field, kind);
    if (was != Null)
        return values_[slot(row, field)];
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
    if (kindAt(row, field) == Null)
        return;
    values_.erase(values_.begin() + std::ptrdiff_t(slot(row, field)));
    setKindAt(row, field, Null);
    if (field == lastFilled_) {
        while (lastFilled_ >= 0 && kindAt(row, lastFilled_) == Null)
            --lastFilled_;
    }
}

QVariant TReportTable::value(int row, int field) const
{
    const Kind kind = kindAt(row, field);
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
    kinds_.insert(kinds_.end(), rowKindBytes(), std::uint8_t(0));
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
    textIndex_.reset();
    values_.shrink_to_fit();
    rowStart_.shrink_to_fit();
    kinds_.shrink_to_fit();
    text_.shrink_to_fit();
    others_.shrink_to_fit();
}

}  // namespace rpt
