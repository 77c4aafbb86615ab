#pragma once
// Small helpers shared by the catalogue operations: key cells of a list row, typed numbers
// refused with a message that names the column, and a row shown again from the database.

#include "db/database.h"

#include <QString>
#include <QVariant>

class TTreeList;
class TTreeNode;

namespace rcjrows {

struct TRcjKey {
    QString project_code, de_no, xiao_code, xiao_type;
};

// The text of a named cell ("" when the list has no such column or there is no row).
QString cell(const TTreeList& list, const TTreeNode* node, const QString& column);
// The resource key held in a row's hidden cells (project code "1" when the cell is empty).
TRcjKey keyOf(const TTreeList& list, const TTreeNode* node, const QString& xiao_type);
// The places the amounts of the price pages are checked at: those of a new project's fees (the
// pages do not carry the project's settings; an amount under 10^13 yuan is any real one).
constexpr int kAmountPlaces = 2;
// A typed number as a bound value: empty is 0; other text that is not a number is refused
// with a message naming caption.
// partner: what the number is multiplied by in the amounts it gives (a price's total quantity);
// a number whose amounts could not be held exactly is refused in words like one that is no
// number.
bool numberCell(const QString& caption, const QString& text, QVariant& value, double partner = 0);
// The row's cells take the stored values of its resource again.
void restoreRcjRow(db::Connection& conn, TTreeList& list, TTreeNode* node, const TRcjKey& k);

}  // namespace rcjrows
