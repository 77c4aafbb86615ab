#pragma once
// Reading Excel 97 workbooks (.xls) through FreeXL: sheet names and cell values, nothing else.
// FreeXL refuses damaged and password-protected files; its refusal becomes lastError().

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class TXlsFile {
public:
    TXlsFile() = default;
    ~TXlsFile();
    TXlsFile(const TXlsFile&) = delete;
    TXlsFile& operator=(const TXlsFile&) = delete;

    bool open(const QString& path);
    void close();
    QStringList sheetNames() const;
    // The cell texts of a sheet from A1 through its last used row, at most maxCols columns;
    // numbers as plain decimal text. A formula cell gives the result the file keeps for it (FreeXL
    // skips formulas; their records are read from the file here); a formula whose file holds no
    // usable result (an error, or none computed) stays empty and, with noValue, is listed there
    // as (row, column).
    bool readSheet(int index, int maxCols, std::vector<QStringList>& rows,
                   std::vector<std::pair<int, int>>* noValue = nullptr);

    // A formula cell of a sheet as its record in the file keeps it.
    struct FormulaCell {
        int row = 0, col = 0;
        bool hasValue = false;  // a number, a text or a truth value was kept
        QString text;           // the kept value as the cell shows it
    };
    // The formula cells of every sheet (in the order of the workbook's sheet list) of the
    // Excel 97 workbook in `bytes` (the compound file). Empty when the file cannot be read so
    // far; never reads outside the bytes.
    static std::vector<std::vector<FormulaCell>> Formulas(const QByteArray& bytes);
    const QString& lastError() const { return m_error; }

private:
    bool failWith(int code);
    const void* m_handle = nullptr;
    QString m_error;
    QString m_path;
};
