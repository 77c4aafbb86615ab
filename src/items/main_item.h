#pragma once
// Operations on the project's bill tree and its quota, detail and equipment rows. The class
// holds no state: every operation receives the project connection, the project code ("1")
// and the tree lists it fills or reads (see item_trees.h for their columns). The database is
// written in the same operation as the tree, so that both always agree.

#include "db/database.h"
#include "delist.h"
#include "item_records.h"
#include "rcj.h"
#include "tree_list.h"

#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>
#include <functional>
#include <vector>

// A bill whose order number moves one place on: its code, level and stored number (8 digits).
// The code is the tree's cell, not a copy: a shift goes over every later bill of the project.
struct TBillOrderMove {
    QStringView item_code;
    int leve = 0;
    qint64 from = 0;  // the stored order number; the move gives it from + by
    int by = 1;       // the rows added above it
};

class TMainItem {
public:
    // --- loading and display ------------------------------------------------------------------
    // Clears TreeMitem and fills it from 项目清单表 (kind "清") and, with F定额UP, hangs each
    // bill's quota rows of 清单定额表 under it (kind "定").
    static void AddMainItem(db::Connection& Adocon, const QString& project_code, TTreeList& TreeMitem,
                            bool F定额UP);
    // The same without a word to the user, on any thread, for a tree filled apart from the
    // window: Done, or what stopped it (the tree is then of no use). With refuseTiedBills, bills
    // whose ORDER_ID the order leaves tied stop it too: their order is the engine's choice, which
    // another copy of the same rows need not repeat.
    // With `another`, which runs what it is given on another connection to the same rows (on the
    // thread that calls it), the quota rows are read on a thread of their own while the bills
    // are read: on a project of some thousand bills either read took as long as the other.
    enum class Filled { Done, TooDeep, Failed, TiedBills };
    using AnotherConnection = std::function<void(const std::function<void(db::Connection&)>&)>;
    static Filled FillMainItem(db::Connection& Adocon, const QString& project_code, TTreeList& TreeMitem,
                               bool F定额UP, bool refuseTiedBills, QString* error = nullptr,
                               const AnotherConnection& another = {});
    // Refreshes amounts, quantities, names and fee-class names of the rows already in the tree;
    // never adds, removes or moves rows, and leaves expansion, focus and selection alone.
    static void Reloadmainitem(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                               bool F定额UP);
    static void SetMainItemColumnVis(TTreeList& TreeMitem, bool F定额UP);
    // Rereads the named bill rows and quota rows (bill code, quota ID) from the project into the
    // rows already shown; the rest of the tree is not read.
    // Makes the lookup ReloadRows finds rows through, when the tree was rebuilt since: the window
    // does it once a reload has been shown, so that the next edit does not walk the tree.
    static void PrepareReloadRows(TTreeList& TreeMitem);
    // The rows that lookup holds now (none once its tree has gone).
    static qsizetype KeptRowLookupSize();
    static void ReloadRows(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                           const QStringList& billCodes, const QList<QPair<QString, QString>>& quotaKeys);
    // After a recalculation: the values Reloadmainitem rereads, in the bill rows and quota rows
    // that the conditions select (SQL on the columns of 项目清单表, and of 清单定额表 as "a",
    // made by the program, never from user text). One read of each table, however many rows.
    static void ReloadValuesWhere(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                                  const QString& billCondition, const QString& quotaCondition);
    // The same values in every bill row (and quota row, withQuotas), after a recalculation that
    // changed most of them.
    static void ReloadAllValues(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                                bool withQuotas);

    // --- editing, levels and order ------------------------------------------------------------
    static void SaveMainitemNode(db::Connection& Adocon, TTreeList& TreeMitem, TTreeNode* Node);
    // Rewrites LEVE and ORDER_ID (bills) and ORDER_ID (quotas) from the tree; only rows whose
    // values changed are written. A row added above a tail of bills moves their numbers one on
    // in one statement (ShiftBillOrders).
    static void SaveMainitemNodeOrder(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                                      bool F定额UP);
    // Whether the tree is as the last renumbering left it (asked before a quota row is added).
    static bool OrderKept(const TTreeList& TreeMitem);
    // Where every row of the tree already holds the numbers of its place (a tree just loaded from
    // a file that was renumbered before it was saved), keeps that as if a renumbering had left
    // it, so that the first quota row added moves only what follows it. Writes nothing.
    static void KeepOrderIfHeld(TTreeList& TreeMitem);
    // After `added`, a quota row, was added to the tree with its kind and order cells set: its
    // later siblings are numbered again; the bills after it keep their numbers, whose order
    // still holds, until SaveMainitemNodeOrder brings them into depth-first form (before the
    // project is written out). Other rows (a bill, a row with children) go the whole way.
    static void SaveOrderAfterQuotaAdded(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                                         bool F定额UP, TTreeNode* added, bool kept);
    static TTreeNode* AddChildNode(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                                   bool F定额UP);
    static TTreeNode* AddtongjiNode(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                                    bool F定额UP);
    static void UpLeveNode(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code, bool F定额UP);
    static void DownLeveNode(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code, bool F定额UP);
    static void deleteNode(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code);
    static void SetMainitemNull(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code);

    // --- quota rows of a bill -----------------------------------------------------------------
    static void AddItem_de(db::Connection& Adocon, const QString& item_code, TTreeList& TreeQDDE);
    static void ReloadItem_de(db::Connection& Adocon, TTreeList& TreeQDDE, TTreeNode* Node);
    static void SaveItem_de(db::Connection& Adocon, TTreeList& TreeQDDE, TTreeNode* Node);
    static void SaveqddeorderID(db::Connection& Adocon, TTreeList& TreeQDDE, const QString& project_code);
    static TTreeNode* AddDeNode(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                                bool F定额UP);
    static TTreeNode* AddDeNodeDown(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE,
                                    bool F定额UP, const QString& project_code, bool Isfocus);
    static void deleteqddeNode(db::Connection& Adocon, TTreeList& TreeQDDE, const QString& project_code);
    // The fee-class picker: returns true with the chosen class number and name.
    using FeeClassPicker = std::function<bool(QString& qf_no, QString& qf_name)>;
    static bool SelQufei(db::Connection& Adocon, TTreeList& TreeMitem, const FeeClassPicker& pick);
    // Quotas of the bill (all bills when item_code is empty) whose formula names the bill
    // quantity get their quantity from it. A formula that does not evaluate is skipped and
    // reported once, with the others going on.
    static void ReDeAmount(db::Connection& Adocon, const QString& item_code, int LEN_DE_工程量);
    // Rescales the quotas pasted from the bill fromitem_code (on AdoCOnohter) into the bill
    // toitem_code: each pasted row is named by its source ID and the ID it got in the target.
    struct TPastedDe {
        int sourceId;
        int targetId;
    };
    static void SetPasteDeAmount(db::Connection& Adocon, db::Connection& AdoCOnohter, const QString& fromitem_code,
                                 const QString& toitem_code, int LEN_DE_工程量,
                                 const std::vector<TPastedDe>& pasted);

    // The one substitution of the bill quantity into a quantity formula, used by every
    // evaluation: trimmed and upper-cased, "QDL" and then "Q" become the quantity as plain
    // decimal text in brackets ("Q*2" with 3 gives "(3)*2"); the Q of the evaluator's functions
    // SQRT and SQR stays. A quantity that is no finite number cannot stand in a formula: when
    // the formula names it, ECalcError is thrown.
    static QString BillQuantityFormula(const QString& formula, double billQuantity);
    // Whether a formula follows the bill quantity (contains Q in either case, outside SQRT/SQR).
    static bool FollowsBillQuantity(const QString& formula);
    // Evaluates a quantity formula against a bill quantity and rounds it. Returns false, with
    // the evaluator's reason, when the formula does not evaluate.
    static bool EvalQuantityFormula(const QString& formula, double billQuantity, int places, double* value,
                                    QString* error = nullptr);

    // --- applying a library quota (main_item_apply.cpp) ----------------------------------------
    // Writes an application list into the quota row deNode (or the row Id of the bill when no
    // node is given): the row, its resource lines, alternatives, conversions and their side
    // lines; brings the resources into the project, folds duplicates and, with a node,
    // executes the conversions, recalculates the quota, the bill and the tree, and reads again
    // the rows of TreeMitem whose values changed. The list is released at the end. Precision
    // settings are the project's texts.
    static void DiaoPRICEDe(db::Connection& AdoDecon, db::Connection& Adocon, TTreeList& TreeMitem,
                            TTreeList& TreeQDDE, TDelist& delist, const QString& project_code,
                            const QString& item_code, const QString& MainDe_no, const QString& dece_name,
                            const QString& LEN_GLJ_消耗量, const QString& LEN_DE_各项费用,
                            const QString& LEN_DE_建安单价, const QString& LEN_QD_综合单价,
                            const QString& LEN_QD_金额, const QString& 总造价_LEN, const QString& 清单合价计算方式,
                            double 计划利润率, double 税金综合税率, TTreeNode* deNode, TTreeNode* itemNode,
                            bool F定额UP, const QString& Id);

    // --- conversions of a quota row (main_item_dehs.cpp) ----------------------------------------
    // Rebuilds the amounts of the quota's lines from their standard amounts and the stored
    // conversion inputs, the row's factors and mix ratios, and the row's code and name. Holds
    // no state: two runs give the same lines. Does not reprice.
    static void ExecDehs(db::Connection& Adocon, const QString& project_code, const QString& item_code,
                         const QString& FID, int Flen, const QString& 调砼量);
    // ExecDehs over many quotas (ITEM_CODE, ID; none: every quota of the project) in one pass:
    // one read of each input table, one transaction, only changed rows written (a handful of
    // quotas of a large project are executed one by one, in the one transaction). `step` runs
    // after each quota (progress).
    static void ExecDehsMany(db::Connection& Adocon, const QString& project_code,
                             const std::vector<std::pair<QString, QString>>& keys, int Flen, const QString& 调砼量,
                             const std::function<void()>& step = {});
    // The conversion dialog of a stored quota row ("标准换算"): stores what the estimator
    // confirms, then always re-executes the conversions and recalculates; the grid of the
    // quota's lines is refilled and the bill tree reloaded.
    static void ShowDeHs(db::Connection& Adocon, const QString& project_code, const QString& item_code,
                         const QString& Id, TTreeList& TreeMitem, TTreeList& TreeQDDE, TTreeList& TreeQDDErcj,
                         bool F定额UP, const QString& 调砼量, const QString& LEN_GLJ_消耗量,
                         const QString& LEN_DE_各项费用, const QString& LEN_DE_建安单价,
                         const QString& LEN_QD_综合单价, const QString& LEN_QD_金额,
                         const QString& 清单合价计算方式, const QString& 总造价_LEN, double 计划利润率,
                         double 税金综合税率);

    // --- resource lines of a quota (main_item_rcj.cpp) -----------------------------------------
    // The pickers the line operations open; the window installs them, tests script them. An
    // unset picker answers as cancelled.
    struct TRcjPickers {
        std::function<bool(db::Connection&, const QString& project_code, QString& de_no, QString& xiao_code,
                           QString& funit)>
            SelRG;
        std::function<bool(db::Connection&, const QString& project_code, AryPRCJ& picks)> SelCL;
        std::function<bool(db::Connection&, const QString& project_code, QString& de_no, QString& xiao_code,
                           QString& funit)>
            BCCL;
        std::function<bool(db::Connection&, const QString& MDe_name, const QString& project_code, QString& de_no,
                           QString& xiao_code, QString& xiao_type)>
            SelHNT;
        std::function<bool(db::Connection&, const QString& project_code, const QString& MDe_name, AryPRCJ& picks)>
            SelJX;
        std::function<bool(db::Connection&, const QString& project_code, const QString& MDe_name, QString& de_no,
                           QString& xiao_code, QString& funit)>
            SelQT;
        // "选择材料" gives "CL", "选择混凝土" gives "HNT".
        std::function<bool(QString& xiao_type)> SelType;
        std::function<bool(QString& de_no, QString& xiao_code, double& amount, AryPRCJ& list)> DXY;
    };
    static TRcjPickers& RcjPickers();

    // The precision settings and rates the line operations recalculate with.
    struct TRcjCalcArgs {
        QString LEN_GLJ_消耗量, LEN_DE_各项费用, LEN_DE_建安单价, LEN_QD_综合单价, LEN_QD_金额, 总造价_LEN;
        QString 清单合价计算方式;
        double 计划利润率 = 0;
        double 税金综合税率 = 0;
        bool F定额UP = true;
        // The end of the command brings changed prices current through every quota using them
        // (the window's real-time calculation): a typed price leaves its own quota to that.
        bool pricesFollow = false;
    };

    // Refills the grid with the lines of one quota, grouped by class, each group in ORDER_ID order.
    static void AddDe_CRJ_amount(db::Connection& Adocon, TTreeList& TreeQDDErcj, const QString& project_code,
                                 const QString& item_code, const QString& Id);
    // Add lines to the current quota through a picker; consumption starts at 0. True when lines
    // were added (the grid is refilled then).
    static bool TreeMitemdERCJAddRG(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE,
                                    TTreeList& TreeQDDErcj, bool F定额UP, const QString& project_code);
    static bool TreeMitemdERCJAddCL(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE,
                                    TTreeList& TreeQDDErcj, bool F定额UP, const QString& project_code);
    static bool TreeMitemdERCJBCCL(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE,
                                   TTreeList& TreeQDDErcj, bool F定额UP, const QString& project_code);
    static bool TreeMitemdERCJAddHNT(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE,
                                     TTreeList& TreeQDDErcj, const QString& MDe_name, bool F定额UP,
                                     const QString& project_code);
    static bool TreeMitemdERCJAddJX(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE,
                                    TTreeList& TreeQDDErcj, const QString& MDe_name, bool F定额UP,
                                    const QString& project_code);
    static bool TreeMitemdERCJAddQT(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE,
                                    TTreeList& TreeQDDErcj, const QString& MDe_name, bool F定额UP,
                                    const QString& project_code);
    // A button of the 名称 cell of the focused line: FKind 0 the ellipsis (replace the resource),
    // 1 the text button "选" (choose an alternative). Recalculates afterwards.
    static void TreeMitemdERCJITEM_NAMEClick(db::Connection& AdoDecon, db::Connection& Adocon, TTreeList& TreeMitem,
                                             TTreeList& TreeQDDE, TTreeList& TreeQDDErcj, const QString& MDe_name,
                                             int FKind, const TRcjCalcArgs& a, const QString& 调砼量);
    // A cell of the line Node was edited (column: the grid column's name, "自定消耗", "单价", ...).
    // False when the edit was refused (an expression that does not evaluate: shown, not written).
    static bool TreeMitemdERCJSaveNode(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE,
                                       TTreeList& TreeQDDErcj, TTreeNode* Node, const QString& column,
                                       const TRcjCalcArgs& a);
    // Deletes the selected lines after "确定删除" and recalculates.
    static void TreePriceListDERCJDelNode(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDE,
                                          TTreeList& TreeQDDErcj, const TRcjCalcArgs& a);
    // Deletes the material lines the quota's project mixes contributed.
    static void DelHntcl(db::Connection& Adocon, const QString& project_code, const QString& item_code,
                         const QString& Id, int Flen);
    // Offers the alternatives of a one-of-many line and puts the choice on that line.
    static void SelDxy(db::Connection& Adocon, TTreeList& TreeMitem, const QString& 调砼量, TTreeNode* Node,
                       TTreeList& TreeQDDErcj, TTreeList& TreeQDDE);
    // The quota (bill code and ID) the line commands act on: the bill tree's focused quota row
    // with F定额UP, else the quota grid's focused row. False when there is none.
    static bool CurrentQuota(TTreeList& TreeMitem, TTreeList& TreeQDDE, bool F定额UP, QString& item_code,
                             QString& id);
    // The code and name the conversions gave a quota row, into its row of the bill tree (or of
    // the quota grid, whose columns are 定额编号 and 定额名称).
    static void RefreshQuotaCells(db::Connection& Adocon, TTreeList& tree, const QString& project_code,
                                  const QString& item_code, const QString& Id);
    // The prices after a change of a quota's lines: the quota's lines and fees, its bill and the
    // roll-up, in one transaction. Combined other-cost lines are split only when the quota holds one.
    static void RecalcQuotaPrices(db::Connection& Adocon, const QString& project_code, const QString& item_code,
                                  const QString& Id, const TRcjCalcArgs& a);
    // RecalcQuotaPrices, then the grid is refilled and the rows of the bill tree whose values
    // changed are read again.
    static void RecalcQuota(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDDErcj,
                            const QString& project_code, const QString& item_code, const QString& Id,
                            const TRcjCalcArgs& a);

    // --- detail rows and equipment rows -------------------------------------------------------
    static void AddItem_A(db::Connection& Adocon, const QString& item_code, TTreeList& TreeQDA);
    static TTreeNode* AddItem_A_insert(db::Connection& Adocon, TTreeList& TreeMitem, TTreeList& TreeQDA,
                                       const QString& project_code);
    static void SaveItem_A(db::Connection& Adocon, TTreeList& TreeQDA, TTreeNode* Node);
    static void AddItem_A_delete(db::Connection& Adocon, TTreeList& TreeQDA);
    static void SaveItem_A_order(db::Connection& Adocon, TTreeList& TreeQDA);
    static void reloadItem_ANode(db::Connection& Adocon, TTreeList& TreeQDA, TTreeNode* Node);
    static void AddITEMsb(db::Connection& Adocon, const QString& item_code, TTreeList& TreeQDSB);
    static void saveitemqdsbNode(db::Connection& Adocon, TTreeList& TreeQDSB, TTreeNode* Node);
    static void saveitemqdsborder(db::Connection& Adocon, TTreeList& TreeQDSB);

    // --- bill templates -----------------------------------------------------------------------
    // Names (without ".qd") of the templates in sysdata/清单范本 that suit the project type.
    static QStringList AddComQdFB(const QString& Xmleixing);
    // The template file of a name: sysdata/清单范本/<name>.qd.
    static QString QdFBPath(const QString& name);
    // Opens a template file in place (changes go straight to the file). A missing file or one
    // without the table 清单表 is reported with a message and false is returned.
    static bool OpenQdFB(db::Connection& AdoQDcon, const QString& name);
    static void Addqdfb(db::Connection& AdoQDcon, TTreeList& TreeQdFB);
    // Bill records of template rows, for ImportExcelTree (trimmed for the command "添加").
    static AryPitem QdFBItems(TTreeList& TreeQdFB, const std::vector<TTreeNode*>& nodes, bool trim);
    // The command "添加": every ticked row (CHK "Y") in display order, parents before children,
    // is unticked and becomes a trimmed record. The records keep their template PARENT_ID:
    // ImportExcelTree hangs a record whose parent is not in the list beside the focused bill.
    static AryPitem TakeTickedQdFB(TTreeList& TreeQdFB);

    // --- unit-price lists, item search and self-check -----------------------------------------
    // The priced bills of the project on Adocon (bills with at least one quota), grouped by fee
    // class or, with the ini setting "按清单顺序排", arranged as the bill tree; Item_name filters
    // by name (contains, taken literally: % and _ are no wildcards). TreeDTYPRICEO is the same
    // list for another project's connection.
    static void AddTreeDTYPRICE(db::Connection& Adocon, TTreeList& TreeDTYPRICE, const QString& project_code,
                                const QString& Item_name);
    static void AddTreeDTYPRICEO(db::Connection& Adocon, TTreeList& TreeDTYPRICEO, const QString& project_code,
                                 const QString& Item_name);
    // The same with the arrangement given (true: as the bill tree).
    static void AddTreePriceList(db::Connection& Adocon, TTreeList& tree, const QString& project_code,
                                 const QString& Item_name, bool byBillOrder);
    // One row per dataset row (ITEM_CODE, 编号, 名称, 单位, 工程量, 综合单价, 限价单价, 备注), ticked.
    static void AddTreeFindItem(TTreeList& TreeFindItem, const db::DataSet& Cds, bool Clear);
    // The price-limit ratio of the window: 0, empty or not a number gives the default (92, 99).
    static double LimitRatio(const QString& stored, double fallback);
    // Runs the ticked checks of the self-check into 工程自检 and 工程自检详细表 (asks first).
    static void GCZJ(db::Connection& Adocon, const QString& project_code, bool chk0, bool chk1, bool chk2, bool chk3,
                     bool chk4, bool chk5);
    static void AddTreeGCZJ(db::Connection& Adocon, TTreeList& TreeGCZJ, const QString& project_code);
    static void AddTreeGCZJMX(db::Connection& Adocon, TTreeList& TreeGCZJMX, const QString& project_code,
                              const QString& 自检类型);

    // --- roll-up of the bill tree -------------------------------------------------------------
    // Attaches the files the roll-up reads beside the project (the management-fee brackets) when
    // they are not attached yet; a caller that runs the roll-up within its own transaction does
    // this first, since nothing can be attached within a transaction. True when the brackets
    // can be read.
    static bool AttachRollupFiles(db::Connection& Adocon);
    // Runs a recalculation that ends with the roll-up in one transaction (every commit costs in
    // proportion to the size of the project), with the roll-up's files attached before it: the
    // caller's transaction when one is open, else its own, rolled back when work throws.
    static void RecalcInOneTransaction(db::Connection& Adocon, const std::function<void()>& work);
    static void LeveCalcMainitem(db::Connection& Adocon, const QString& project_code, int LEN_QD_综合单价,
                                 int LEN_QD_金额, int 总造价_LEN);
    // Makes the roll-up of the first command after opening ready beforehand: runs it and keeps
    // its tree when it writes nothing (the stored sums are current); else undoes it and keeps
    // nothing. Tells nothing. True when the tree is kept.
    static bool PrepareRollup(db::Connection& Adocon, const QString& project_code, int LEN_QD_综合单价,
                              int LEN_QD_金额, int 总造价_LEN);
    // Moves the order numbers of the last bills of the project (in the order of their numbers) one
    // place on in one statement, as a row added above them asks, when the roll-up kept for the
    // connection shows that they are stored as `tail` gives them (from); the kept roll-up
    // follows, and `moved` is told each move made (its place in `tail` and the text now stored).
    // False, with nothing changed, otherwise: the caller writes them row by row.
    static bool ShiftBillOrders(db::Connection& Adocon, const QString& project_code,
                                const std::vector<TBillOrderMove>& tail,
                                const std::function<void(size_t, const QString&)>& moved);

    // --- row operations -----------------------------------------------------------------------
    static void ImportExcelTree(db::Connection& Adocon, TTreeList& TreeMitem, AryPitem& FcopyTreeMitem,
                                bool F定额UP, const QString& project_code, const QString& 路径,
                                int 清单单价小数位, int 清单合价小数位, bool OnlyItem);
    static void LoadNodeDe(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                           bool F定额UP, TTreeNode* FNode);
    static void MoveUpNode(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code, bool F定额UP);
    static void MoveDownNode(db::Connection& Adocon, TTreeList& TreeMitem, const QString& project_code,
                             bool F定额UP);
    static TTreeNode* Newitemqdsb(db::Connection& Adocon, const QString& project_code, const QString& item_code,
                                  TTreeList& TreeQDSB);
    static void DeleteHasTaoDe(db::Connection& Adocon, const QString& project_code, const QString& item_code,
                               QStringList& sqllist);
    static void InsertHntcl(db::Connection& Adocon, const QString& project_code, const QString& item_code,
                            const QString& Id, int Flen);
    static void ColCheck(TTreeList& Treename, int checkColIndex);

    // The paste of copied bills (ImportExcelTree with OnlyItem false) hands each new bill the
    // quotas, detail rows and equipment of its source bill. Copy and paste installs these
    // steps; unset steps are skipped.
    struct TPasteSteps {
        std::function<void(db::Connection&, const QString& project_code, const QString& 路径)> SetNewXiao_code;
        std::function<bool(db::Connection&, const QString& project_code, const QString& OLD_ITEM_CODE,
                           const QString& ITEM_CODE, const QString& 路径)>
            Paste清单定额;
        std::function<void(db::Connection&, const QString& project_code, const QString& OLD_ITEM_CODE,
                           const QString& ITEM_CODE)>
            Paste清单明细构成项;
        std::function<void(db::Connection&, const QString& project_code, const QString& OLD_ITEM_CODE,
                           const QString& ITEM_CODE)>
            Paste清单设备表;
    };
    static TPasteSteps& PasteSteps();

    // Row kind of a bill-tree node.
    static bool IsBill(const TTreeNode* node);
    static bool IsQuota(const TTreeNode* node);
};
