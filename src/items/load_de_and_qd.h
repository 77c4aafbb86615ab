#pragma once
// The quota-library browser of the bill page: loads a library file (sysdata/定额/<name>) into the
// window's in-memory library connection, builds the tree of chapters with a branch of machine
// classes and one of mix classes, fills a group with its quotas, machines or mixes on its first
// expansion, searches the quotas, and lists the resource lines of an item.
//
// Cost model: libraries hold thousands of quotas, so the tree holds the groups only and a group
// is filled once, when it is first expanded (TTreeNode::childrenPending and the list's
// onFetchChildren). The file is copied into memory only when another file is chosen; choosing
// the loaded one again rebuilds the tree from memory, dropping every filled group. Parents are
// found through a code index, so building the tree stays linear in the number of groups.
//
// Every node of the browser (and of the search list) carries, by column: DE_NO (book number),
// ZJ_CODE (group code: chapter, machine or mix class), DE_CODE (item code; empty for a group),
// ZJ_NAME_DE_NAME (name), DE_UNIT, GZNR (work content), DYFW (scope), FZ (note),
// cxTreeListIsJX (kind: empty for chapters and quotas, "JX" machines, "HNT" mixes) and CAPTION,
// the only visible one.

#include "db/database.h"
#include "tree_list.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// One library item of a list being sorted.
struct Tde_code {
    QString DE_NO, ZJ_CODE, DE_CODE, DE_NAME, DE_UNIT, DE_FANWEI, DE_NEIRONG, Fuzhu, QF_no, Qf_name,
        ORDER_CODE, item_no;
};
using AryPde_code = std::vector<Tde_code>;

class TloadDeAndQD {
public:
    // The browser tree (TreeDe) and the search list (TreeFindDe) have the node columns above.
    static std::unique_ptr<TTreeList> MakeTreeDe(const QString& name = QStringLiteral("TreeDe"));
    // The resource panel (TreeDeRCJ): 数量 (shown as 消耗量, 5 decimals), 单位, 编号, 名称 shown;
    // DE_NO, ZJ_CODE, DE_CODE, XIAO_CODE, XIAO_TYPE, ORDER_ID, 装置, 型号规格 hidden.
    static std::unique_ptr<TTreeList> MakeTreeDeRCJ();

    // File names of the quota libraries in sysdata/定额 (the extension matched without regard to
    // case), sorted; with their full paths for the chooser.
    static QStringList LibraryNames();
    static QString LibraryPath(const QString& dece_name);

    // Whether a library file can be used: it opens with the quota-library key, is whole
    // (size = page_count x page_size, quick_check), and holds the chapters and quotas. Returns
    // the reason when it cannot; the file is only read.
    static QString CheckLibrary(const QString& path);
    // The library at path checked (CheckLibrary), brought up to date and copied into memory, its
    // path as the connection's user name; without a word to the user and on any thread. On
    // failure a closed connection, and the reason in *why.
    static db::Connection LoadLibrary(const QString& path, QString* why);

    // Loads the library dece_name into AdoDeCon unless it is the one loaded (the connection's
    // user name holds the loaded file), then rebuilds TreeDe; with AddJXHNT the machine and mix
    // branches follow the chapters. A missing file changes nothing and says nothing; a file
    // that is no usable library (unkeyed, another key, not a database, damaged, no chapters) is
    // named in one message and changes nothing either: the connection keeps its library, the
    // tree what it showed, the file stays as it was. Returns whether the tree was rebuilt.
    static bool AddDeZJAndDe(db::Connection& AdoDeCon, TTreeList& TreeDe, const QString& dece_name, bool AddJXHNT);
    // Installs the first-expansion filling of TreeDe's groups (TreedeExpland on AdoDeCon). Both
    // must outlive the tree's use of the handler.
    static void BindExpand(db::Connection& AdoDeCon, TTreeList& TreeDe);
    // Fills a group node with its quotas (a chapter), machines (a machine class) or mixes (a mix
    // class), only when it has no children yet.
    static void TreedeExpland(db::Connection& AdoDeCon, TTreeList& TreeDe, TTreeNode* ANode);
    // Fills the search list with the quotas whose code, name or chapter name contains the
    // trimmed text (taken literally), sorted by code key; the first row gets the focus. A text
    // of blanks only changes nothing.
    static void FindDe(db::Connection& AdoDeCon, TTreeList& TreeFindDe, const QString& FindTxt);
    // Fills the resource panel for one item; ISJXHNT is the node's kind.
    static void AddDeRCJ(db::Connection& AdoDeCon, TTreeList& TreeDeRCJ, const QString& DE_NO,
                         const QString& ZJ_CODE, const QString& DE_CODE, const QString& ISJXHNT);
    static void OpenDeJX(db::Connection& AdoDeCon, TTreeList& TreeDe);
    static void OpenDeHNT(db::Connection& AdoDeCon, TTreeList& TreeDe);

    // Shows a quota in the loaded tree: the chapter of DE_CODE is expanded (filled) with all its
    // ancestors and the quota gets the focus. Returns the chapter node (nullptr when the
    // library has no such quota or the tree no such chapter).
    static TTreeNode* LocatDe(db::Connection& AdoDeCon, TTreeList& TreeDe, const QString& DE_CODE);

    // Sort key of a quota code: the digits at its end padded with zeros to 10 places
    // (1-1-5 gives 1-1-0000000005).
    static QString Formatde_code(const QString& code);
};
