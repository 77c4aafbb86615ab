#pragma once
// The child window of one open project. It owns the in-memory copy of the project and the other
// connections its pages work on, keeps the state those pages share, and runs the lifecycle:
// loading, full recalculation, saving (by command, by timer, on close) and the total in the main
// window's status bar. The pages themselves are separate classes (page_*.h).

#include "db/database.h"
#include "project_lock.h"
#include "public_var.h"
#include "tree_list.h"
#include "ui/form_base.h"
#include "working_copy.h"

#include <functional>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <future>
#include <memory>

class QCloseEvent;
class QTabWidget;
class QTreeView;
class QModelIndex;
class TPageProjectInfo;
class TPageFeeParams;
class TPageBills;
class TPageBasePrices;
class TPageReports;
class TQuotaApply;
struct TBillEditArgs;
struct TPriceRecalcArgs;
class TTreeNode;
class TChangedRows;
class MessageSink;

// Arguments of the full recalculation, handed to each of its steps. Places are integers here.
struct TCalcAllArgs {
    db::Connection& conn;
    double F辅助生产间接费率;
    double FJxBBXs;
    int LEN_GLJ_预算价;
    int LEN_DE_各项费用;
    int LEN_DE_建安单价;
    double 计划利润率;  // percent, the current value of Edt计划利润率
    double 税金综合税率;  // percent, the current value of edt税金综合税率
    int LEN_DE_工程量;
    int LEN_QD_综合单价;
    int LEN_QD_金额;
    QString 清单合价计算方式;
    QTreeView* TreeMitem;
    bool F定额UP;
    int 总造价_LEN;
};

class TFrmMainProject : public TFormChildBase {
    Q_OBJECT
public:
    explicit TFrmMainProject(QWidget* parent = nullptr);  // FormCreate
    ~TFrmMainProject() override;

    // Opens a project file in a new window: checks that it is a project file, upgrades its
    // layout, loads the in-memory copy and fills the pages; adds the window to the main window's
    // MDI area when there is one. `caption` defaults to the path; `xmlx` decides whether the
    // limit-price column shows. On failure the reason is shown, the window is destroyed and
    // nullptr is returned; the file is left as it was. The recent list, the opening backup and
    // the search for an already open window are the main window's. `layoutChecked`: the caller
    // has just passed the file through WorkingCopy::checkProjectLayout, which is then not done
    // again (its trees are checked here all the same, on the bytes the load reads).
    // `beforeChange`, when given, is called before anything writes to the file (its upgrade):
    // what the caller does with the file beside the opening is finished there.
    static TFrmMainProject* OpenProject(const QString& path, const QString& caption = {},
                                        const QString& xmlx = QStringLiteral("2003清单范本"), bool layoutChecked = false,
                                        const std::function<void()>& beforeChange = {});
    // The project window already showing this file (canonical paths compared), or nullptr.
    static TFrmMainProject* FindOpen(const QString& path);

    // --- lifecycle -----------------------------------------------------------------------
    // Both report a failure with a message and return false (the window is then unusable).
    // The load of the file into the working copy, started by the caller (WorkingCopy::startLoad).
    bool tomemery(WorkingCopy::StartedLoad&& started);
    bool OpenAllData();
    void LoadGCJBXX();
    void SetLen();
    // Writes the in-memory copy back to Fdbname (all or nothing), then SetproTotal. On failure
    // false is returned and the reason is shown, or put into *error when error is given.
    bool SaveAllData(QString* error = nullptr);
    // Writes the in-memory copy into another file, all or nothing: a new file beside target,
    // renamed over it when complete. Used by save-as when the window's own file cannot be
    // written. The window stays on Fdbname; false with the reason in *error.
    bool WriteCopyTo(const QString& target, QString* error = nullptr);
    // The window works on target from now on (after a save-as wrote it): its title, its lock.
    void MoveTo(const QString& target);
    // Opened read-only because another user had the file open.
    bool isReadOnly() const { return m_readOnly; }
    // The end of a command's work: outside a command scope it runs CommandEnded, within one it
    // shows the total (marked when not current).
    void SetproTotal();
    void MtreeExpand(int leve);
    // The bill row (类别 "清") with this ITEM_CODE: shows the bill page, focuses and reveals it.
    // nullptr when there is none (nothing changes then).
    TTreeNode* DWitem(const QString& item_code);
    // After the bill tree is filled anew (a project opened, the quota layout switched): the bill
    // of item_code, else the first row, is the current and highlighted row, unless a row is
    // current already.
    void KeepCurrentBill(const QString& item_code = {});
    // Quota-library page: the library list with the main library shown; a quota of a library
    // shown in the browser (the library is switched first when it is another one).
    void AddDeCom();
    void LocatDe(const QString& 定额册, const QString& DE_CODE);
    // The main window's refresh command "刷新造价": CalcAll, AddRCJ, SetproTotal. The memory the
    // recalculation freed is given back to the system kTrimDelayMs after the last one.
    void RefreshAll();
    static constexpr int kTrimDelayMs = 1000;
    // Whether the end of the command running now brings what it changed current (real-time
    // calculation on, the bill page shown): changed prices then reach every quota using them, and
    // the command itself need not recalculate the quota whose line it priced.
    bool BringsCurrentAtCommandEnd() const;
    void AddRCJ();
    // The resource totals (TMainRCj::SetTotalAmount), worked out again only when a row was
    // written or the places changed since they last were.
    void ResourceTotals();

    // --- totals current wherever they are shown ------------------------------------------
    // Whether every total equals what RefreshAll would give.
    bool TotalsCurrent();
    // Called when a command of the window ends (the outermost BusyScope): with real-time
    // calculation on and the bill page shown, what the command changed and did not recalculate
    // is recalculated (changed prices through the quotas that use them, fees and places by a full
    // recalculation, items by the roll-up); with it off the total is marked as not current. The
    // grids shown and the status bar follow.
    void CommandEnded();
    // Posted by the change log at the first input change after the last look (WatchInputs): the
    // end of whatever event wrote it. Runs CommandEnded unless a command or a modal dialog is
    // still under way (then its end, or a later look, does).
    void FollowChanges();
    static constexpr int kFollowRetryMs = 50;
    // Brings every total current the cheapest way the pending changes allow. False when a
    // recalculation failed (the total then stays marked as not current).
    bool BringCurrent();
    // An edit of prices or fees whose totals the bill page works out when it is entered: the
    // total shows as not current once the edit's handler has returned.
    void MarkNeedCalc();
    // Before anything writes totals into a file: a full recalculation when they are not current.
    void EnsureCurrent();
    // Refills the grids of the bill page (quota lines, composition items, equipment, the focused
    // quota's resource lines) from the stored rows.
    void RefreshShownGrids();

    static void CalcAll(db::Connection& AdoCOn, double F辅助生产间接费率, double FJxBBXs,
                        const QString& LEN_GLJ_预算价, const QString& LEN_DE_各项费用,
                        const QString& LEN_DE_建安单价, const QString& Edt计划利润率,
                        const QString& edt税金综合税率, const QString& LEN_DE_工程量,
                        const QString& LEN_QD_综合单价, const QString& LEN_QD_金额,
                        const QString& 清单合价计算方式, QTreeView* TreeMitem, bool F定额UP,
                        const QString& 总造价_LEN, bool quantitiesCurrent = false);
    // CalcAll with this window's own fields. quantitiesCurrent: only prices changed since the
    // last recalculation (no item was written), so the quotas' quantities stand as worked out.
    void CalcAllOwn(bool quantitiesCurrent = false);

    // While one lives, a message shown (a recalculation's report of what it could not work out)
    // leaves the totals marked as not current.
    class RecalcWatch {
    public:
        explicit RecalcWatch(db::Connection& conn);
        ~RecalcWatch();
        RecalcWatch(const RecalcWatch&) = delete;
        RecalcWatch& operator=(const RecalcWatch&) = delete;

    private:
        db::Connection& m_conn;
        std::unique_ptr<MessageSink> m_sink;
        quint64 m_failuresBefore;
    };

    // --- auto-save -----------------------------------------------------------------------
    // The timer's tick. Returns true when a save ran (used by tests).
    bool Timer1Timer();
    // Minutes of the baktime ini value: empty, 0 or not a number gives 5.
    static int BakTimeMinutes(const QString& iniValue);
    // The dated backup path for a project file at a time: 备份/<name>/<name>yyyy-m-d h-n.NGL.
    static QString BackupPath(const QString& fdbname, const QDateTime& when);

    // Commands and modal dialogs of the window hold this while they run; the auto-save skips
    // its tick meanwhile.
    class BusyScope {
    public:
        explicit BusyScope(TFrmMainProject* w) : m_w(w) { if (m_w) ++m_w->FBusy; }
        // The end of the outermost scope is the end of a command: what it changed is brought
        // current (or marked as not current) there.
        ~BusyScope()
        {
            if (m_w && --m_w->FBusy == 0)
                m_w->CommandEnded();
        }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
    private:
        QPointer<TFrmMainProject> m_w;
        // One command tells a cause of failure once, also when its end recalculates (the
        // scope outlives the destructor's body).
        TFailureScope m_failures;
    };
    bool isBusy() const { return FBusy > 0; }

    // --- pages (containers filled by their own classes) -----------------------------------
    TPageProjectInfo* pageProjectInfo() const { return m_pageInfo; }
    TPageFeeParams* pageFeeParams() const { return m_pageFee; }
    TPageBills* pageBills() const { return m_pageBills; }
    TPageBasePrices* pageBasePrices() const { return m_pageRcj; }
    TPageReports* pageReports() const { return m_pageReports; }
    // Applying library quotas and the page "定额人材机".
    TQuotaApply* quotaApply() const { return m_quotaApply; }

    // Page events
    void PageMainChange(int index);
    void PageBotChange(int index);
    void PagedaohangChange(int index);
    void PageRCJChange(int index);
    void FormActivate();

    // --- connections owned by the window --------------------------------------------------
    db::Connection AdoCOn;       // in-memory copy of the project
    db::Connection AdoCOnohter;  // in-memory copy of a project borrowed for unit prices
    db::Connection Adoreport;    // system report library
    db::Connection AdoDecon;     // in-memory copy of the current quota library
    db::Connection AdoQDcon;     // the chosen bill template
    db::Connection AdoFeilvcon;  // in-memory copy of the project's fee-rate library

    // --- shared state ---------------------------------------------------------------------
    QString Fdbname;
    QString KCaption;
    QString curproject_code;
    bool F定额UP = true;
    QString MainDe, MainDename, Fxmlx, FfeilvFile;
    QString LEN_QD_数量, LEN_QD_综合单价, LEN_QD_金额, 总造价_LEN, LEN_DE_工程量, LEN_DE_建安单价,
        LEN_DE_各项费用, LEN_GLJ_消耗量, LEN_GLJ_预算价, LEN_FL;
    QString 清单合价计算方式;
    QString 养路费文件;
    double FJxBBXs = 0;
    double F辅助生产间接费率 = 0;
    double F限价提示比例1 = 92;
    double F限价提示比例2 = 99;
    double 纵_左 = 0, 纵_右 = 0, 纵_上 = 0, 纵_下 = 0, 横_左 = 0, 横_右 = 0, 横_上 = 0, 横_下 = 0;
    bool 水平居中 = false;
    bool 连续页码 = false;
    QString 页码设置, 开始页码;
    bool NeedCalc = false;
    bool AutoSave = false;

    // Edit gates, one per editable tree (set on value change, cleared by the edit-finished
    // handler of the tree's own page).
    bool TreeMitemHasChange = false, TreeQDDEHasChange = false, TreeQDDErcjHasChange = false,
         TreeQDAHasChange = false, TreeQDSBHasChange = false, TreeQFHasChange = false,
         TreeRGHasChange = false, TreeCLHasChange = false, TreeCLYZFHasChange = false,
         TreeCLYJHasChange = false, TreeJXHasChange = false, TreeJXitemHasChange = false,
         TreeHNTHasChange = false, TreeHNTitemHasChange = false, TreeQTHasChange = false,
         TreeJSXHasChange = false;

    // Report-page state (the report page's own Part fills these in).
    bool AllDataIscolse = false;
    bool hasxiahua = false;
    QString Psw, Fcur分类ID;
    // Project file opened to borrow unit prices.
    QString CurOhterFilename;
    // Contents of sysdata/单位.ini: the drop-down items of the unit columns.
    QStringList FUnitList;

    QTimer* Timer1 = nullptr;

    // --- the pages and their controls -------------------------------------------------------
    QTabWidget* PageMain = nullptr;
    QWidget* TabSheet3 = nullptr;     // "工程基本信息"
    QWidget* TabSheet4 = nullptr;     // "费率/参数设置"
    QWidget* Tabzaojiashu = nullptr;  // "工程量清单"
    QWidget* tabGLJ = nullptr;        // "基础单价编制"
    QWidget* Tab报表输出 = nullptr;   // "报表输出"

protected:
    void closeEvent(QCloseEvent* e) override;  // FormClose

public:
    // The bill tree's columns for F定额UP (an open step, and again when the setting changes).
    void OpenStep_SetMainItemColumnVis();
    // Called on the thread of what opening makes ready, before it starts (a test holds it there).
    static inline std::function<void()> readyStarts;

private:
    // Writes the in-memory copy to Fdbname; on failure false is returned and the reason shown,
    // or put into *error when error is given.
    bool saveToFile(QString* error = nullptr);
    void ShowTotal();
    void applyTimerInterval();

    // Steps of OpenAllData, one function each. The bodies of the steps that belong to the bill
    // tree, the fee side and the price side live in project_window_items.cpp,
    // project_window_fee.cpp and project_window_prices.cpp.
    void OpenStep_LoadFeeParameters();        // c: fee parameters into the fee page's rows
    void OpenStep_FeeLibrary();               // d: fee-rate library, region lists, fee table
    void OpenStep_AttachJianguan();           // e: construction-management fee brackets
    void OpenStep_BillTree();                 // f: bill tree loaded, shown down to the bills
    // What the opening makes from the bytes of the file while they are copied into the working
    // database: the bill tree, filled as OpenStep_BillTree would fill it (its project, quotas
    // shown or not), and the project's quota library, loaded on a thread of its own. The steps
    // take them when they were made, and fill the tree or load the library themselves
    // otherwise; OpenAllData lets go of the rest.
    struct OpenedBeside {
        QString project;
        bool quotasUp = true;
        std::unique_ptr<TTreeList> tree;     // null unless filled whole
        std::future<db::Connection> library;  // its path as user name; closed when not loaded
    };
    std::shared_ptr<OpenedBeside> m_openedBeside;
    static std::shared_ptr<OpenedBeside> openBeside(db::ImageReader& bytes, const QString& project, bool quotasUp);
    void OpenStep_QuotaLibraryAndTemplates(); // g: quota-library list, bill-template list

    // Steps of CalcAll, in their order (1 to 10).
    static void CalcStep01_ReDeAmount(const TCalcAllArgs& a);
    static void CalcStep02_calcCl(const TCalcAllArgs& a);
    static void CalcStep03_CalcHNT(const TCalcAllArgs& a);
    static void CalcStep04_CalcJX(const TCalcAllArgs& a);
    static void CalcStep05_CalcitemRCJ(const TCalcAllArgs& a);
    static void CalcStep06_CalcitemFXB_JXgongshi(const TCalcAllArgs& a);
    static void CalcStep07_CalcAFXB_JXgongshi(const TCalcAllArgs& a);
    static void CalcStep08_calcDeToQd(const TCalcAllArgs& a);
    static void CalcStep09_LeveCalcMainitem(const TCalcAllArgs& a);
    static void CalcStep10_Reloadmainitem(const TCalcAllArgs& a, TChangedRows& changed);
    // Body of AddRCJ: resource totals and the list of the active base-price tab.
    void AddRCJ_Step();
    // RefreshAll; the resource totals only when asked (they follow from quantities alone, so a
    // recalculation after typed prices leaves them to the pages that show them, which work them
    // out on entry when a row was written since).
    void recalcAll(bool resourceTotals, bool quantitiesCurrent = false);

    TPageProjectInfo* m_pageInfo = nullptr;
    TPageFeeParams* m_pageFee = nullptr;
    TPageBills* m_pageBills = nullptr;
    TPageBasePrices* m_pageRcj = nullptr;
    TPageReports* m_pageReports = nullptr;
    TQuotaApply* m_quotaApply = nullptr;
    int FBusy = 0;
    bool m_closing = false;
    // Gives the allocator's free room back to the system a while after a recalculation.
    QTimer* m_trimTimer = nullptr;
    // Gives the room of a recalculation back kTrimDelayMs after the last one.
    void trimWhenIdle();
    // What the recalculation of typed prices works with, from the bill page's settings.
    TPriceRecalcArgs priceRecalcArgs(const TBillEditArgs& a) const;
    // Opened while another user had the file open: nothing is written to it.
    bool m_readOnly = false;
    // This window wrote the lock beside Fdbname (TProjectLock).
    bool m_lockHeld = false;
    // The file as it was opened or last saved by this window: a save of a file changed since
    // asks first.
    TFileStamp m_stamp;
    void holdLock(bool on);
    // The save's question when the file changed since it was opened or last saved: true to go
    // on writing Fdbname; false when the user chose another file (written then, *saved says
    // whether that worked) or cancelled.
    bool confirmOverwrite(bool* saved, QString* error);
    // The file is still where it was opened: it exists, in the same folder (not another one
    // mounted or left under the same name).
    bool inOpenedPlace() const;
    // 另存 offered by a save that cannot go to Fdbname: the copy written and the window moved
    // there (*saved true); false in every case, as confirmOverwrite returns.
    bool saveElsewhere(bool* saved, QString* error);
    bool m_inCommandEnd = false;
    bool m_followChanges = false;    // set once the project is loaded
    bool m_gridsPending = false;     // a refill of the grids shown is queued
    bool m_followPosted = false;     // a FollowChanges is queued
    // What opening makes ready runs on a thread of its own, lent the working copy; a look at
    // the totals asked for meanwhile by a change of page is taken once it ends.
    bool m_readying = false;
    bool m_pageLookPending = false;
    void ReadyEnded(const QStringList& told);
    void WatchInputs();
    bool EditorOpen() const;
    // What a save writes beside the project tables: whether the totals it carries are current.
    std::function<void(db::Connection&)> totalsMark();
    // Brings the order numbers of the bill tree into their depth-first form before a write-out.
    void OrderForFile();
    quint64 m_lastShownChanges = 0;  // the change log's count when the grids were last refreshed
    // The change log's count and the places when the resource totals were last worked out
    // (none yet: the most).
    quint64 m_rcjTotalsAt = ~quint64(0);
    QString m_rcjTotalsPlaces;

    friend class BusyScope;
};

// The amount in Chinese capital numerals (大写) as shown after the project total. From
// CapitalsWholeYuanFrom on (where a double no longer holds every fen) it is written in whole yuan.
QString RMCurrToBIGNum(double amount);
constexpr double CapitalsWholeYuanFrom = 1e13;
