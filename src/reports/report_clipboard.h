#pragma once
// The program-wide report clipboard: copied report tree nodes with their templates. It belongs to
// the program, not to a project window, so templates copied in one project can be pasted into
// another project or into the library, and it outlives the window it was filled in.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// One copied tree node.
struct TRepoert {
    QString NEW_ID;         // the ID given by the paste under way
    QString NEW_PARENT_ID;  // the new ID of its parent when that parent is pasted in the same paste
    qint64 ID = 0;
    QString 报表名称;
    qint64 ORDER_ID = 0;
    qint64 PARENT_ID = -1;
    QString CAT;  // "文件夹", "报表" (older packages: "目录" for a folder)
    QString 输出页脚, 输出页眉, 双面打印;
    // The template of a report, byte for byte as stored (whatever its format); absent for folders
    // and for reports whose template row was not found.
    std::optional<QByteArray> 报表;
};
using AryPRepoert = std::vector<TRepoert>;

// The one clipboard of the program, in the order the entries were copied. The report trees fill
// and read it (report_tree_clipboard.cpp); the clipboard itself knows nothing of them.
inline AryPRepoert FAryPRepoert;
