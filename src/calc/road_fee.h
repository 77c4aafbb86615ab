#pragma once
// Road-maintenance fee and vehicle tax tables (养路费车船税, files "*.CCYLF" in
// sysdata/车船养路费): the working copy behind the road-fee window, and applying a table to the
// machines of a project.

#include "db/database.h"

#include <QString>
#include <QStringList>
#include <vector>

class TRoadFee {
public:
    // 编号 名称 合计 养路费月 使用税年 养路费吨 使用税吨 年工作月 年工作台班 ORDER_ID
    static const QStringList& Columns();
    static const QStringList& SavedTables();  // the one table 养路费车船税

    // The window's working copy: an in-memory copy of the file. Throws db::Error.
    static db::Connection Open(const QString& path);
    // The rows as the list shows them, each cell the text of its column.
    static std::vector<QStringList> Rows(db::Connection& mem);
    // Pastes tab-separated lines (编号, 名称 and seven numbers). Each valid line is added; a line
    // whose 编号 or a number field is not a number is refused with a message. Returns the count added.
    static int PasteText(db::Connection& mem, const QString& text);
    static void Clear(db::Connection& mem);
    // Writes the working copy back to the file, all or nothing; false with a message on failure.
    static bool Save(db::Connection& mem, const QString& path);

    // Applies a road-fee file to the project's machines: every machine whose 编号 the file lists
    // gets exactly one road-fee line of quantity 合计. False with a message when the file cannot
    // be read; nothing is changed then.
    static bool SetYLFCCS(db::Connection& Adocon, const QString& project_code, const QString& Fpath);
    // Stores the chosen file's name as the project's road-fee file.
    static void StoreProjectFile(db::Connection& Adocon, const QString& project_code, const QString& name);
};
