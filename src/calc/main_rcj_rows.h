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
// A typed number as a bound value: empty is 0; other text that is not a number is refused
// with a message naming caption.
bool numberCell(const QString& caption, const QString& text, QVariant& value);
// The row's cells take the stored values of its resource again.
void restoreRcjRow(db::Connection& conn, TTreeList& list, TTreeNode* node, const TRcjKey& k);

}  // namespace rcjrows
