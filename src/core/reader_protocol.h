#pragma once
// What the program and its reader program (src/reader) say to each other. The program runs
//   tarvo-reader xls-sheets FILE                  the sheet names of an Excel 97 workbook
//   tarvo-reader xls-sheet FILE INDEX MAXCOLS     a sheet's cell texts (TXlsFile::readSheet)
//   tarvo-reader mdb-table FILE TABLE COLUMN...   the bytes of those columns of every row
// and reads from its standard output one QDataStream: kMagic, a bool (read), a QString (the
// reason when not read), then the answer:
//   xls-sheets  QStringList
//   xls-sheet   qint64 n, n x QStringList (rows), qint64 m, m x (qint32 row, qint32 column) of
//               formula cells without a kept value
//   mdb-table   bool jet3, qint64 n, n x (one QByteArray per column)

#include <QDataStream>
#include <QString>

namespace ReaderProtocol {

inline constexpr quint32 kMagic = 0x54524431;  // "TRD1"
inline constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;
inline const QString kXlsSheets = QStringLiteral("xls-sheets");
inline const QString kXlsSheet = QStringLiteral("xls-sheet");
inline const QString kMdbTable = QStringLiteral("mdb-table");

}  // namespace ReaderProtocol
