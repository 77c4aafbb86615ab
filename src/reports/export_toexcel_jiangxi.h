#pragma once
// The bid-evaluation workbook: the active project's bill of quantities as an .xlsx workbook with
// live formulas. A sheet of standard notes, one sheet per chapter 100 to 700 whose amounts are
// ROUND(quantity × unit price) formulas and whose total is a ROUND(SUM(...)) formula at the
// amount places, and a summary sheet whose chapter amounts link to those totals and whose bid
// total is rounded to the total places, as the program rounds its TOTAL row.
//
// A leaf bill shows the amount the program gives it, whatever priced it: quantity x unit price
// where that gives the amount; a bill priced otherwise (a formula over chapter totals, a fixed
// amount, a percentage) without a unit price gets the unit price that gives its amount at the
// unit-price places; where none does, the amount is written as a value.
//
// The whole workbook is built in memory first and written once, to a temporary file that is
// renamed over the target: a failure (an unreadable project table, an unwritable folder) leaves
// no partial file and keeps an existing one. Every formula is written with the result it gives
// on the written values (ROUND as TPublicVar::RoundFloat), so that a reader that does not
// recalculate shows the right amounts. Before writing, the figures the formulas give (worked out
// again from the written values, as a spreadsheet recalculates them) are compared with the
// program's: every leaf, every chapter total, the chapter sum, day work, the provisional sum and
// the bid total. A difference refuses the export, names the cells, and writes nothing.

#include "db/database.h"
#include "xlsx_book.h"

#include <QString>
#include <QStringList>

#include <vector>

class TExportToexceljiangxi {
public:
    // The nine sheet names in workbook order.
    static const QStringList& Arysheet();

    // The rows of the project the workbook reads and could not find: a chapter 100 to 700 (found
    // by its "第N章" name or its 编号 at the top level or under a total row), the provisional sum
    // (TcreateStardandReport::ProvisionalSumRow),
    // the day-work rows (JRGRG, JRGCL, JRGJX; none of them is needed where the day-work total
    // 代号 JRG holds the day work), the provisional-price total (计算公式 ZD). Their sheets or
    // cells are written empty or 0.
    struct Missing {
        int chaptersFound = 0;  // of the seven
        QStringList rows;       // names for the user, in workbook order
    };

    // A figure of the program that a cell of the workbook must give: sheet, spreadsheet row and
    // column (from 1), the program's value and what the figure is, for the user.
    struct Figure {
        QString sheet;
        int row = 0, col = 0;
        double expected = 0;
        QString what;
    };

    // Refills 标表1投标报价汇总表 and 项目属性表 from the project and builds the workbook; the
    // margins are in centimetres. The figures the workbook must give go to *figures. Throws
    // db::Error when a project table cannot be read.
    static XlsxBook BuildBook(db::Connection& Adocon, const QString& project_code, double kleft, double kright,
                              double ktop, double kbottom, Missing* missing = nullptr,
                              std::vector<Figure>* figures = nullptr);

    // The value a spreadsheet's recalculation gives a cell (row and column from 1) of the book:
    // formulas are worked out from the values written, never from their cached results. Knows
    // what the workbook writes: numbers, references (also to other sheets), ranges in SUM,
    // + - * /, parentheses, ROUND and SUM. A text or blank cell counts 0 in a sum; a formula it
    // cannot work out, a text in arithmetic or a circular reference gives NaN with the reason
    // in *error.
    static double Evaluate(const XlsxBook& book, const QString& sheet, int row, int col, QString* error = nullptr);

    // The figures the book does not give, one line each: cell, what, the program's value and
    // the workbook's. Empty when the book agrees with the program.
    static QStringList Differences(const XlsxBook& book, const std::vector<Figure>& figures);

    // Builds the workbook, checks it (Differences) and writes it to Fpath (an existing file is
    // replaced without a question). False with the reason in *error when nothing was written (a
    // workbook that would differ from the program is not written); the file at Fpath is then as
    // it was. What the workbook could not find goes to *missing.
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
