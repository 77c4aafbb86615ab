#pragma once
// Reading Excel 97 workbooks (.xls) through FreeXL: sheet names and cell values, nothing else.
// FreeXL refuses damaged and password-protected files; its refusal becomes lastError().

#include <QString>
#include <QStringList>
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
    // numbers as plain decimal text.
    bool readSheet(int index, int maxCols, std::vector<QStringList>& rows);
    const QString& lastError() const { return m_error; }

private:
    bool failWith(int code);
    const void* m_handle = nullptr;
    QString m_error;
};
