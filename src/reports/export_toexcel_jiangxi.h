#pragma once
// The bid-evaluation workbook: the active project's bill of quantities as an .xlsx workbook with
// live formulas. A sheet of standard notes, one sheet per chapter 100 to 700 whose amounts are
// ROUND(quantity × unit price) formulas and whose total is a ROUND(SUM(...)) formula at the
// amount places, and a summary sheet whose chapter amounts link to those totals and whose bid
// total is rounded to the total places, as the program rounds its TOTAL row.
//
// The whole workbook is built in memory first and written once, to a temporary file that is
// renamed over the target: a failure (an unreadable project table, an unwritable folder) leaves
// no partial file and keeps an existing one. Every formula is written with the result it gives
// on the written values (ROUND as TPublicVar::RoundFloat), so that a reader that does not
// recalculate shows the right amounts.

#include "db/database.h"
#include "xlsx_book.h"

#include <QString>
#include <QStringList>

class TExportToexceljiangxi {
public:
    // The nine sheet names in workbook order.
    static const QStringList& Arysheet();

    // The rows of the project the workbook reads and could not find: a chapter 100 to 700 (found
    // by its "第N章" name at the top level or under a total row), the provisional sum (代号 E),
    // the day-work rows (JRGRG, JRGCL, JRGJX; none of them is needed where the day-work total
    // 代号 JRG holds the day work), the provisional-price total (计算公式 ZD). Their sheets or
    // cells are written empty or 0.
    struct Missing {
        int chaptersFound = 0;  // of the seven
        QStringList rows;       // names for the user, in workbook order
    };

    // Refills 标表1投标报价汇总表 and 项目属性表 from the project and builds the workbook; the
    // margins are in centimetres. Throws db::Error when a project table cannot be read.
    static XlsxBook BuildBook(db::Connection& Adocon, const QString& project_code, double kleft, double kright,
                              double ktop, double kbottom, Missing* missing = nullptr);

    // Builds the workbook and writes it to Fpath (an existing file is replaced without a
    // question). False with the reason in *error when nothing was written; the file at Fpath is
    // then as it was. What the workbook could not find goes to *missing.
    static bool ExportToexcel(db::Connection& Adocon, const QString& project_code, const QString& Fpath,
                              double kleft, double kright, double ktop, double kbottom, QString* error = nullptr,
                              Missing* missing = nullptr);

    // Decimal places read from the project's settings: empty or not a number counts as 2 (the
    // value of a new project), so that no formula reads ROUND(x,); held within 0 to 15.
    static int Places(const QString& text);

    // Conversions of the sizes the layout is given in.
    static double RowHeightPoints(int twentieths) { return twentieths / 20.0; }
    // A width in 1/256 of a character, padding included (as the file stores it), as the
    // character width the writer takes (which adds the padding of 5 pixels at 7 per character).
    static double ColumnWidthChars(int units256);
    static double CentimetresToInches(double cm) { return cm / 2.54; }
};
