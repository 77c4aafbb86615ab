#pragma once
// What the layout reads rows through. The report page's data-source registry implements
// TReportDataSource over the project's queries; tests implement it over literal tables.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

namespace rpt {

// A fully fetched query result. Field names are matched without regard to case.
//
// A report of thousands of pages keeps what it read for the pages it builds later, so values are
// held compactly: half a byte for the kind of each value, eight more for one that is not null, texts
// as UTF-8 in one buffer of the table, and a QVariant made when a value is read. Numbers and
// texts come back as the QVariant they went in as (qlonglong, double, QString); any other kind
// of value is kept as its QVariant.
class TReportTable {
public:
    TReportTable() = default;
    explicit TReportTable(QStringList fieldNames) : fields_(std::move(fieldNames)) {}

    const QStringList& fieldNames() const { return fields_; }
    int fieldIndex(const QString& name) const;  // -1 when absent
    int rowCount() const { return rows_; }
    QVariant value(int row, int field) const;
    QVariant value(int row, const QString& field) const;  // invalid QVariant when absent

    void addRow(std::vector<QVariant> row);  // padded or cut to the field count

    // Filling a row in place, for sources that read many rows: a row of empty values, then the
    // values of its fields (field < fieldNames().size()).
    void appendRow();
    void setInteger(int field, qint64 v) { set(field, Integer).i = v; }
    void setReal(int field, double v) { set(field, Real).d = v; }
    void setText(int field, QByteArrayView utf8);
    void setValue(int field, const QVariant& v);
    // Gives back the room kept for rows to come, once the table is complete.
    void squeeze();

    // Appends the rows of a complete table of the same fields, which read back as they do there.
    // A text this table already holds, from an earlier row or table, is not stored again: a
    // report keeping thousands of small tables puts them together this way, once their band runs
    // are over, into a few large ones whose names and units are held once. squeeze() ends it.
    void appendRows(const TReportTable& other);

    TReportTable(TReportTable&&) noexcept;
    TReportTable& operator=(TReportTable&&) noexcept;
    TReportTable(const TReportTable& other);
    TReportTable& operator=(const TReportTable& other);
    ~TReportTable();

private:
    enum Kind : std::uint8_t { Null, Integer, Real, Text, Other };
    // A value's kind is kept apart from its eight bytes: a preview holds every row it read, and a
    // kind beside each value would pad it to sixteen.
    union Value {
        qint64 i;
        double d;
        struct {
            std::uint32_t offset, size;
        } text;  // in text_, or size = index in others_ for Other
    };
    // The place in values_ of a field of the last row, made when the field was null.
    Value& set(int field, Kind kind);
    void clear(int field);  // the field of the last row becomes null
    // Where in values_ the value of (row, field) is, or would go: after the values of the row's
    // fields before it that are not null.
    size_t slot(int row, int field) const;

    QStringList fields_;
    int rows_ = 0;
    // Only values that are not null take room here: many fields of a report's rows are null or
    // not read at all (TReportDataSource::limitFields), and a null costs its kind's byte alone.
    std::vector<Value> values_;  // the values of the rows one after another, in field order
    std::vector<std::uint32_t> rowStart_;  // where each row's values begin in values_
    // The kind of every field of every row, two to a byte (the field of even index in the low
    // half), each row starting on a byte of its own.
    std::vector<std::uint8_t> kinds_;
    size_t rowKindBytes() const { return (size_t(fields_.size()) + 1) / 2; }
    Kind kindAt(int row, int field) const
    {
        return Kind((kinds_[size_t(row) * rowKindBytes() + size_t(field) / 2] >> (4 * (field & 1))) & 0xF);
    }
    void setKindAt(int row, int field, Kind kind)
    {
        std::uint8_t& b = kinds_[size_t(row) * rowKindBytes() + size_t(field) / 2];
        const int shift = 4 * (field & 1);
        b = std::uint8_t((b & ~(0xF << shift)) | (kind << shift));
    }
    int lastFilled_ = -1;        // the last field of the last row that is not null
    std::vector<char> text_;
    std::vector<QVariant> others_;
    // While rows are appended from other tables: the texts held, found by their bytes.
    class TextIndex;
    struct TextIndexDelete {
        void operator()(TextIndex* index) const;
    };
    std::unique_ptr<TextIndex, TextIndexDelete> textIndex_;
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

    // The fields of an alias that its readers will look at (empty: all). A source may leave the
    // others empty in the rows it returns, which spares reading them; it keeps the fields that
    // its detail queries take their parameters from.
    virtual void limitFields(const QString& alias, const QStringList& fields)
    {
        Q_UNUSED(alias);
        Q_UNUSED(fields);
    }
};

}  // namespace rpt
