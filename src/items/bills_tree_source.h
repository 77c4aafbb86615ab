#pragma once
// Sources of the BillsTree table that a bill template imports: rows of ID, ParentID, Code, Name,
// Unit, StaticID, NextID, all as text. Two readers share one shape and one error: the Jet
// "*.dat" files through mdbtools (read only), and an SQLite table of the same layout.

#include <QByteArray>
#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

struct TBillsTreeRow {
    QString ID, ParentID, Code, Name, Unit, StaticID, NextID;
};

class TBillsTreeError : public std::runtime_error {
public:
    explicit TBillsTreeError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

class TBillsTreeSource {
public:
    virtual ~TBillsTreeSource() = default;
    // Every row of BillsTree in table order. Throws TBillsTreeError when the file cannot be
    // read or lacks the table or one of its seven columns.
    virtual std::vector<TBillsTreeRow> readAll() = 0;
    static const char* const kColumns[7];
};

// A Jet database ("*.dat", "*.mdb") read through mdbtools.
class TMdbBillsTreeSource : public TBillsTreeSource {
public:
    explicit TMdbBillsTreeSource(const QString& path) : m_path(path) {}
    std::vector<TBillsTreeRow> readAll() override;
    // The text of an Access 97 (Jet3) file: bytes in the code page of the system that wrote it,
    // taken as CP936 (GBK), the code page of the Chinese systems these files come from. Bytes
    // that are no CP936 character become U+FFFD. (Jet4 files store Unicode and are not decoded
    // here.)
    static QString Jet3Text(const QByteArray& bytes);

private:
    QString m_path;
};

// An SQLite file holding a table BillsTree of the same layout.
class TSqliteBillsTreeSource : public TBillsTreeSource {
public:
    explicit TSqliteBillsTreeSource(const QString& path) : m_path(path) {}
    std::vector<TBillsTreeRow> readAll() override;

private:
    QString m_path;
};
