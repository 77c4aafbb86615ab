#include "project_window.h"

#include "calc_zj.h"
#include "quota_apply.h"

#include "bill_page_ui.h"
#include "bill_tools_ui.h"

#include "app_paths.h"
#include "atomic_file.h"
#include "db/data_file.h"
#include "file_system_utils.h"
#include "item_tree_model.h"
#include "load_de_and_qd.h"
#include "main_frame.h"
#include "message_box.h"
#include "numfmt.h"
#include "cl_buildup_panel.h"
#include "page_base_prices.h"
#include "nav_qd_page.h"
#include "page_bills.h"
#include "page_control.h"
#include "page_fee_params.h"
#include "page_project_info.h"
#include "page_reports.h"
#include "page_tabs.h"
#include "progress.h"
#include "project_data.h"
#include "bill_edit.h"
#include "main_item.h"
#include "price_recalc.h"
#include "public_var.h"
#include "sys_settings.h"
#include "totals_state.h"
#include "uconst.h"
#include "update_databse_new.h"
#include "working_copy.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTextStream>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstdio>
#include <limits>
#include <array>
#include <optional>
#include <utility>
#include <thread>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// A maximised project window covers its whole subwindow, and the subwindow's frame lies under it
// unseen. The subwindow repaints that frame each time the keys move between two widgets inside
// it, and every widget along the window's edges (the pages, tab bars, tool bars) then paints its
// sliver of it again, under every typed cell. Without a frame while maximised nothing is repainted.
class TMaximisedFrameStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_MdiSubWindowFrameWidth && widget && widget->isMaximized())
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The lines the recalculation passes keep for the next whole one, the engine's spare blocks, and
// the room the allocator keeps of what was freed, given back to the system.
void giveBackRoom()
{
    TcalcZJ::ReleaseKeptLines();
    db::releaseSpareBlocks();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Set as a project window goes, before its working copy is freed. The copy was loaded on a thread
// of its own, into an allocator arena of that thread; malloc_trim gives back the free room inside
// such an arena but not its top, which only free() gives back, and only past a threshold the
// allocator raises by itself as large blocks come and go (to some megabytes on a large project).
// Fixed at a megabyte, the copy's room is given back as it is freed. It stays fixed for the rest
// of the session, and so does the size from which the allocator maps a block apart (as learnt by
// then): a top past a megabyte is given back and taken again when needed, which costs little
// beside the work that grows it.
void giveBackArenaTops()
{
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
#endif
}

// A message about one file: most reasons name the file already, and it is shown once.
QString aboutFile(const QString& head, const QString& path, const QString& why)
{
    if (why.contains(path))
        return head + QStringLiteral("\n") + why;
    return head + path + (why.isEmpty() ? QString() : QStringLiteral("\n") + why);
}
QList<QPointer<TFrmMainProject>>& openWindows()
{
    static QList<QPointer<TFrmMainProject>> list;
    return list;
}

// Once a project window has gone: with no project open any more, the font engines made for its
// grids and report pages go too, with the glyphs they drew and the pages of the font files they
// mapped (megabytes for the Chinese fonts). Those that the main window's widgets still use stay;
// the rest are made again when next needed.
void giveBackClosedRoom()
{
    if (openWindows().isEmpty())
        QFont::cleanup();
    giveBackRoom();
}

QString canonical(const QString& path)
{
    const QFileInfo fi(path);
    const QString c = fi.canonicalFilePath();
    return c.isEmpty() ? fi.absoluteFilePath() : c;
}
}  // namespace

using tabs::addPage;

// ---------------------------------------------------------------------------------------------
// Creation

TFrmMainProject::TFrmMainProject(QWidget* parent) : TFormChildBase(parent)
{
    setObjectName(QStringLiteral("FrmMainProject"));
    openWindows().append(this);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    PageMain = new TPageControl(this);
    PageMain->setObjectName(QStringLiteral("PageMain"));
    PageMain->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 110px; height: 24px; }"));
    lay->addWidget(PageMain);

    m_pageInfo = new TPageProjectInfo(PageMain);
    m_pageFee = new TPageFeeParams(PageMain);
    m_pageBills = new TPageBills(PageMain);
    m_pageRcj = new TPageBasePrices(PageMain);
    m_pageReports = new TPageReports(PageMain);
    TabSheet3 = addPage(PageMain, m_pageInfo, "TabSheet3", QStringLiteral("工程基本信息"));
    TabSheet4 = addPage(PageMain, m_pageFee, "TabSheet4", QStringLiteral("费率/参数设置"));
    Tabzaojiashu = addPage(PageMain, m_pageBills, "Tabzaojiashu", QStringLiteral("工程量清单"));
    tabGLJ = addPage(PageMain, m_pageRcj, "tabGLJ", QStringLiteral("基础单价编制"));
    Tab报表输出 = addPage(PageMain, m_pageReports, "Tab报表输出", QStringLiteral("报表输出"));

    // FormCreate: auto-save interval, unit list, order of the unit prices to reuse.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    applyTimerInterval();
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();

    FUnitList = TFileSystemUtils::ReadLines(AppPaths::userFile(QStringLiteral("sysdata/单位.ini")));
    m_pageBills->UnitItems = FUnitList;

    QString order = TPublicVar::ReadNuvexIniFile(QStringLiteral("sysset"), QStringLiteral("待套用单价排列顺序"));
    if (order.isEmpty())
        order = QStringLiteral("按取费类别排");
    m_pageBills->Com待套用单价排列顺序->setCurrentText(order);

    connect(PageMain, &QTabWidget::currentChanged, this, &TFrmMainProject::PageMainChange);
    connect(m_pageBills->PageBot, &QTabWidget::currentChanged, this, &TFrmMainProject::PageBotChange);
    connect(m_pageBills->Pagedaohang, &QTabWidget::currentChanged, this, &TFrmMainProject::PagedaohangChange);
    new TBillPageUi(this);  // editing, drawing, commands and bottom grids of the bill page
    new TBillToolsUi(this);  // the pages 套, 查, 检 and the batch quantity and equipment tools
    connect(m_pageRcj->PageRCJ, &QTabWidget::currentChanged, this, &TFrmMainProject::PageRCJChange);
    m_quotaApply = new TQuotaApply(this);
}

namespace {

// The key of a quota library (by its name, as the project names it) worked out on a thread of
// its own for the lifetime of the object; nothing when the library folder holds no such file.
class QuotaKeyBeside {
public:
    explicit QuotaKeyBeside(const QString& name)
    {
        if (name.isEmpty())
            return;
        for (const QString& library : TloadDeAndQD::LibraryNames())
            if (library.compare(name, Qt::CaseInsensitive) == 0) {
                const QString path = TloadDeAndQD::LibraryPath(library);
                m_thread = std::thread([path] {
                    try {
                        db::prepareKey(path, UConst::DePsw1.toUtf8());
                    } catch (...) {
                        // The open works the key out itself.
                    }
                });
                return;
            }
    }
    ~QuotaKeyBeside()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    QuotaKeyBeside(const QuotaKeyBeside&) = delete;
    QuotaKeyBeside& operator=(const QuotaKeyBeside&) = delete;

private:
    std::thread m_thread;
};

}  // namespace

TFrmMainProject::~TFrmMainProject()
{
    // The bill page's workings filter the events of the page's widgets and reach the window's
    // fields: they go while both are whole, not among the children deleted after this body.
    delete TBillPageUi::of(this);
    holdLock(false);
    openWindows().removeAll(QPointer<TFrmMainProject>(this));
    openWindows().removeAll(QPointer<TFrmMainProject>());
    // The last project gone, the status bar shows no project's total.
    if (openWindows().isEmpty())
        if (TMainFrameLink* link = FrmMainLink())
            link->setStatusText(3, QStringLiteral("总造价："));
    // The window's rows, grids and working copy go after this body: once they have, the room
    // they held is given back to the system (the allocator would keep it for the session).
    giveBackArenaTops();
    if (QCoreApplication* app = QCoreApplication::instance())
        QTimer::singleShot(0, app, giveBackClosedRoom);
}

int TFrmMainProject::BakTimeMinutes(const QString& iniValue)
{
    bool ok = false;
    const double v = numfmt::TextToFloat(iniValue.trimmed(), &ok);
    if (!ok || !(v >= 1))
        return 5;
    // The longest interval a timer takes in milliseconds (the list offers up to 5000 minutes).
    constexpr int maxMinutes = std::numeric_limits<int>::max() / 60000;
    return v > maxMinutes ? maxMinutes : int(v);
}

void TFrmMainProject::applyTimerInterval()
{
    Timer1->setInterval(BakTimeMinutes(TPublicVar::ReadNuvexIniFile(QStringLiteral("sysset"), QStringLiteral("baktime"))) *
                        60000);
}

TFrmMainProject* TFrmMainProject::FindOpen(const QString& path)
{
    const QString c = canonical(path);
    for (const QPointer<TFrmMainProject>& w : openWindows())
        if (w && !w->Fdbname.isEmpty() && canonical(w->Fdbname) == c)
            return w;
    return nullptr;
}

TFrmMainProject* TFrmMainProject::OpenProject(const QString& path, const QString& caption, const QString& xmlx,
                                              bool layoutChecked, const std::function<void()>& beforeChange)
{
    // The layout is checked before the load; the trees, which the check would read from the file
    // once more, on the bytes the load read (on the loaded copy where it reads the file in place).
    const QString problem = layoutChecked ? QString() : WorkingCopy::checkProjectLayout(path);
    if (!problem.isEmpty()) {
        TMessageBox::ShowMessage(problem);
        return nullptr;
    }

    // The lock is made before the file is read, so that of two programs opening it at once only
    // one writes. Another holds it: opened read-only, anyway (the user knows the other is gone),
    // or not at all.
    bool readOnly = false;
    struct HeldLock {
        QString path;
        bool held = false;
        ~HeldLock()
        {
            if (held)
                TProjectLock::release(path);
        }
    } lock{path};
    for (;;) {
        const TProjectLock::Claim claim = TProjectLock::take(path);
        if (claim.outcome != TProjectLock::Outcome::Held) {
            lock.held = claim.outcome == TProjectLock::Outcome::Taken;
            break;
        }
        const int answer = TMessageBox::ShowChoice(TProjectLock::inUseQuestion(path, *claim.owner),
                                                       TProjectLock::inUseAnswers());
        if (answer == MsgResult::Yes) {
            readOnly = true;
            break;
        }
        if (answer != MsgResult::No)
            return nullptr;
        // Taken over only while it is still the lock shown; a newer one is asked about again.
        if (TProjectLock::takeOver(path, *claim.owner)) {
            lock.held = true;
            break;
        }
    }

    // The file as it is before it is read: a change made while it is being read, or committed
    // to its log, is then a change since it was opened, and the first save asks about it.
    const TFileStamp opened = TFileStamp::of(path);

    // The file is read and copied into the working database while the window is being built.
    WorkingCopy::StartedLoad load = WorkingCopy::startLoad(path);
    const QString qdUp = TPublicVar::ReadNuvexIniFile(QStringLiteral("sysset"), QStringLiteral("定额UP"));
    const bool quotasUp = qdUp.isEmpty() || qdUp == QStringLiteral("是");
    // What the window shows first, the bill tree, and the check of its links are read from the
    // bytes as soon as they are read, each on a thread of its own, while the copy goes on and
    // this thread builds the window: on a large project the tree took longer than the window,
    // and waited for it, and the check then waited for both. The project's library is loaded on
    // a thread of its own too. The copy has the same rows (its upgrade only adds tables and
    // columns). What they find counts only once the load passed. Nothing is shown from these
    // threads; what cannot be read there is read again, and told, from the working copy.
    const auto besideTheLoad = [&load](auto read) {
        return std::async(std::launch::async, [bytesRead = load.bytes, read] {
            decltype(read(std::declval<db::ImageReader&>())) out{};
            try {
                TFailuresKept kept;
                if (const std::shared_ptr<db::ImageReader> bytes = bytesRead.get())
                    out = read(*bytes);
            } catch (const std::exception&) {
                out = {};
            }
            return out;
        });
    };
    std::future<std::shared_ptr<OpenedBeside>> treeRead;
    std::future<std::optional<QString>> treeChecked;
    try {
        treeRead = besideTheLoad([quotasUp](db::ImageReader& bytes) {
            return openBeside(bytes, QStringLiteral("1"), quotasUp);
        });
        treeChecked = besideTheLoad([path](db::ImageReader& bytes) -> std::optional<QString> {
            db::ImageReader own = bytes.another();
            if (!own.isOpen())
                return std::nullopt;
            return WorkingCopy::damagedProjectTree(own.connection(), path);
        });
    } catch (const std::system_error&) {
        // No thread: the steps read the tree from the working copy.
    }
    // The estimator is told at once what the program is doing: the progress window comes up
    // while the file is read, not once the copy is loaded (its showing, which waits for the
    // display, then held up the rest of the opening).
    std::optional<ProgressScope> progress(std::in_place, QStringLiteral("正在打开项目文件"), 5);
    auto* w = new TFrmMainProject();
    w->m_readOnly = readOnly;
    w->m_pageBills->TreeMitem限价单价Visible =
        xmlx == QStringLiteral("2003清单范本") || xmlx == QStringLiteral("2009清单范本");
    for (QTabWidget* pages : {w->PageMain, w->m_pageRcj->PageRCJ, static_cast<QTabWidget*>(w->m_pageRcj->PageClitem),
                              w->m_pageBills->Pagedaohang, w->m_pageBills->PageBot})
        pages->setCurrentIndex(0);

    w->F定额UP = quotasUp;
    w->Fdbname = path;
    // From here the window releases the lock when it goes, also when the load fails.
    w->m_lockHeld = std::exchange(lock.held, false);

    w->KCaption = caption.isEmpty() ? path : caption;
    w->setWindowTitle(w->KCaption);

    // Whatever goes wrong while loading, the window is given up: no half-filled window may stay
    // registered for the file (it would be brought forward instead of opening the file again).
    bool loaded = false;
    try {
        if (treeRead.valid())
            w->m_openedBeside = treeRead.get();
        const std::optional<QString> treeProblem = treeChecked.valid() ? treeChecked.get() : std::nullopt;
        loaded = w->tomemery(std::move(load));
        if (loaded) {
            const QString tree = treeProblem ? *treeProblem : WorkingCopy::damagedProjectTree(w->AdoCOn, path);
            if (!tree.isEmpty()) {
                progress.reset();
                TMessageBox::ShowMessage(tree);
                loaded = false;
            }
        }
        loaded = loaded && w->OpenAllData();
        progress.reset();
    } catch (const db::Error& e) {
        progress.reset();
        TMessageBox::ShowMessage(aboutFile(QStringLiteral("打开工程失败："), path, db::plainText(e)));
    } catch (const std::exception& e) {
        progress.reset();
        TMessageBox::ShowMessage(aboutFile(QStringLiteral("打开工程失败："), path, db::plainText(e)));
    }
    if (!loaded) {
        w->m_closing = true;
        delete w;
        return nullptr;
    }

    // Only a file that was checked and loaded is brought up to date in place: a refused file is
    // never changed. The in-memory copy was brought up to date by the loader (also for a file
    // that cannot be written); upgrade errors are not shown.
    // A file opened read-only is another user's: it is not upgraded either.
    w->m_stamp = opened;
    if (beforeChange)
        beforeChange();
    if (!readOnly) {
        // The upgrade's own change is no other's: the stamp follows it when the file was still
        // the one read.
        const bool unchanged = TFileStamp::of(path) == opened;
        try {
            // The engine's own changes to a file whose pages just passed leave it intact: the
            // next save need not read it again.
            const bool intact = db::knownIntact(path);
            db::Connection c = db::Connection::open(path, db::OpenMode::ReadWrite);
            TUpdateDatabseNew::ExecUpdateDataBase(c);
            c.close();
            if (intact)
                db::noteIntact(path);
        } catch (const std::exception&) {
        }
        if (unchanged)
            w->m_stamp = TFileStamp::of(path);
    } else {
        w->setWindowTitle(w->KCaption + QStringLiteral("（只读）"));
    }

    if (TMainFrameLink* link = FrmMainLink()) {
        if (QMdiArea* area = link->mdiArea()) {
            QMdiSubWindow* sub = area->addSubWindow(w);
            if (QStyle* base = QStyleFactory::create(sub->style()->name())) {
                auto* style = new TMaximisedFrameStyle(base);
                style->setParent(sub);
                sub->setStyle(style);
            }
            connect(area, &QMdiArea::subWindowActivated, w, [w, sub](QMdiSubWindow* active) {
                if (active == sub)
                    w->FormActivate();
            });
            sub->showMaximized();
            // Every widget shown asks to be painted once the events already waiting are handled,
            // and among those waits the paint of the main window, which covers the new window
            // already: taken in now, those requests join it, and the window is painted once
            // rather than twice.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        }
    }
    w->PageMain->setCurrentIndex(0);
    return w;
}

// ---------------------------------------------------------------------------------------------
// Loading

bool TFrmMainProject::tomemery(WorkingCopy::StartedLoad&& started)
{
    AdoCOn.close();
    AdoCOn = db::Connection::memory();

    // The report working tables and the lookup indexes are made inside the copy, while its page
    // check still runs beside it, rather than after it.
    QString error;
    if (!WorkingCopy::loadProject(AdoCOn, std::move(started), &error)) {
        // The progress of the opening is not left standing over the message.
        Progress::end();
        TMessageBox::ShowMessage(aboutFile(QStringLiteral("打开工程失败："), Fdbname, error));
        AdoCOn.close();
        return false;
    }

    const QStringList missing = TProjectData::MissingProjectTables(AdoCOn);
    if (!missing.isEmpty()) {
        Progress::end();
        TMessageBox::ShowMessage(QStringLiteral("工程文件缺少数据表：") + missing.join(QStringLiteral("、")) +
                                 QStringLiteral("\n") + Fdbname);
        AdoCOn.close();
        return false;
    }
    return true;
}

bool TFrmMainProject::OpenAllData()
{
    BusyScope busy(this);
    try {
        curproject_code = QStringLiteral("1");  // a

        OpenStep_SetMainItemColumnVis();  // b
        if (F定额UP) {
            m_pageBills->PageBot->setCurrentWidget(m_pageBills->Tab人材机);
            m_pageBills->setBottomTabVisible(m_pageBills->cxTabSheet2, false);
        } else {
            m_pageBills->setBottomTabVisible(m_pageBills->cxTabSheet2, true);
            m_pageBills->PageBot->setCurrentIndex(0);
        }
        AutoSave = true;

        LoadGCJBXX();  // c
        // The key of the project's quota library is worked out once per run, and the first
        // time it is a good part of the opening: it is worked out beside the next steps, which
        // do not need it, and is ready when step g opens the library.
        const QuotaKeyBeside libraryKey(MainDename);
        SetLen();
        OpenStep_LoadFeeParameters();
        Progress::step();

        OpenStep_FeeLibrary();  // d
        Progress::step();

        OpenStep_AttachJianguan();  // e
        Progress::step();

        OpenStep_BillTree();  // f
        Progress::step();

        OpenStep_QuotaLibraryAndTemplates();  // g
    } catch (const db::Error& e) {
        m_openedBeside.reset();
        Progress::end();
        TMessageBox::ShowMessage(QStringLiteral("打开工程失败：") + db::plainText(e));
        return false;
    }
    m_openedBeside.reset();
    // The totals saved with the project are taken as current; what is edited from here on is
    // followed by the change log.
    TTotalsState::settleLoaded(AdoCOn, curproject_code);
    m_lastShownChanges = TTotalsState::counted(AdoCOn);
    m_followChanges = true;
    WatchInputs();
    // A file that does not say its totals are current and holds nothing a recalculation has to
    // price (a new project, bills with typed prices and formulas only) is worked out at once;
    // any other stays marked until 刷新造价, or until a command that writes totals out.
    if (TTotalsState::pending(AdoCOn).unknown && !TTotalsState::holdsParts(AdoCOn, curproject_code))
        RefreshAll();
    // Once the window is up, what the first commands need is made ready: on a thread of its
    // own, lent the working copy while the window is painted (the window waits for it at its
    // next use of a database), the lookup that a typed price needs to find the quotas of its
    // resource, the first price run's and roll-up's statements and sums, the room of the first
    // 刷新造价's lines and that of the first edit's journal; here meanwhile, the bill tree's row
    // lookup and kept numbering. The command that needs one of them makes it too (or
    // takes fresh memory), so they only move work off that command; on a large project they take
    // longer than the rest of the opening after the load, and the estimator waits for the tree,
    // not for them. What the work would have told is told once it is done.
    QTimer::singleShot(0, this, [this] {
        if (!AdoCOn.isOpen() || m_closing)
            return;
        std::function<void(db::Connection&)> ready;
        if (const TBillPageUi* page = TBillPageUi::of(this)) {
            const TBillEditArgs a = page->args();
            ready = [run = priceRecalcArgs(a), project = a.project_code, places = std::array<int, 3>{
                         a.LEN_QD_综合单价, a.LEN_QD_金额, a.总造价_LEN}](db::Connection& c) {
                TPriceRecalc::PrepareRun(c, run);
                TMainItem::PrepareRollup(c, project, places[0], places[1], places[2]);
            };
        } else {
            ready = [](db::Connection& c) { TPriceRecalc::Prepare(c); };
        }
        m_readying = true;
        // Only the blocks this thread lacks: a project opened beside another finds them kept.
        const size_t spareWanted = db::spareBlocksWanted();
        AdoCOn.lend([this, ready = std::move(ready), spareWanted](db::Connection& c) {
            if (readyStarts)
                readyStarts();
            TMessagesHeld held;
            // What fails here fails again in the command that needs it, and is told there.
            TFailuresKept failures;
            ready(c);
            // The project named as the full recalculation names it.
            TcalcZJ::PrepareLineRoom(c, QStringLiteral("1"));
            // The room of the first edit's journal, in memory already written, is kept by the
            // window's thread, which journals the edits.
            auto spare = std::make_shared<db::SpareBlocks>(db::makeSpareBlocks(spareWanted));
            // The window outlives the work: it closes its copy, which waits for the work, before
            // it goes.
            QMetaObject::invokeMethod(
                this,
                [this, told = held.texts(), spare] {
                    db::keepSpareBlocks(std::move(*spare));
                    ReadyEnded(told);
                },
                Qt::QueuedConnection);
        });
        TMainItem::PrepareReloadRows(m_pageBills->mitem());
        TMainItem::KeepOrderIfHeld(m_pageBills->mitem());
    });
    return true;
}

void TFrmMainProject::OpenStep_AttachJianguan()
{
    TProjectData::AttachJianguan(AdoCOn, AppPaths::sysdata(QStringLiteral("建设单管理费费率")));
}

void TFrmMainProject::LoadGCJBXX()
{
    if (curproject_code.isEmpty())
        curproject_code = QStringLiteral("1");
    const TProjectHeader h = TProjectData::ReadHeader(AdoCOn, curproject_code);
    for (const QString& name : TPageProjectInfo::RowNames())
        m_pageInfo->setRowText(name, h.values.value(name));
    MainDe = h.values.value(QStringLiteral("定额编号"));
    MainDename = h.values.value(QStringLiteral("定额名称"));
    Fxmlx = h.values.value(QStringLiteral("项目类型"));
    FfeilvFile = h.values.value(QStringLiteral("费率文件"));
    m_pageInfo->setNotes(h.notes);
    纵_左 = h.纵_左;
    纵_右 = h.纵_右;
    纵_上 = h.纵_上;
    纵_下 = h.纵_下;
    横_左 = h.横_左;
    横_右 = h.横_右;
    横_上 = h.横_上;
    横_下 = h.横_下;
    水平居中 = h.水平居中;
    连续页码 = h.连续页码;
    页码设置 = h.页码设置;
    开始页码 = h.开始页码;
}

void TFrmMainProject::SetLen()
{
    if (curproject_code.isEmpty())
        curproject_code = QStringLiteral("1");
    const TLenSettings s = TProjectData::ReadLen(AdoCOn, curproject_code);
    LEN_QD_数量 = s.LEN_QD_数量;
    LEN_QD_综合单价 = s.LEN_QD_综合单价;
    LEN_QD_金额 = s.LEN_QD_金额;
    LEN_DE_工程量 = s.LEN_DE_工程量;
    LEN_DE_建安单价 = s.LEN_DE_建安单价;
    LEN_DE_各项费用 = s.LEN_DE_各项费用;
    LEN_GLJ_消耗量 = s.LEN_GLJ_消耗量;
    LEN_GLJ_预算价 = s.LEN_GLJ_预算价;
    LEN_FL = s.LEN_FL;
    总造价_LEN = s.总造价_LEN;
    清单合价计算方式 = s.清单合价计算方式;
    养路费文件 = s.养路费文件;
    FJxBBXs = s.FJxBBXs;
    F辅助生产间接费率 = s.F辅助生产间接费率;
    F限价提示比例1 = s.F限价提示比例1;
    F限价提示比例2 = s.F限价提示比例2;
    // 养路费文件 is shown on the machinery tab of the base-price page by that page.
    // The bill tree shows its numbers in the places just read.
    if (TBillPageUi* ui = TBillPageUi::of(this))
        ui->syncLook();
}

// ---------------------------------------------------------------------------------------------
// Full recalculation

void TFrmMainProject::CalcAll(db::Connection& AdoCOn, double F辅助生产间接费率, double FJxBBXs,
                              const QString& LEN_GLJ_预算价, const QString& LEN_DE_各项费用,
                              const QString& LEN_DE_建安单价, const QString& Edt计划利润率,
                              const QString& edt税金综合税率, const QString& LEN_DE_工程量,
                              const QString& LEN_QD_综合单价, const QString& LEN_QD_金额,
                              const QString& 清单合价计算方式, QTreeView* TreeMitem, bool F定额UP,
                              const QString& 总造价_LEN, bool quantitiesCurrent)
{
    // Every step may fail on the same missing table or column: the first failure is told.
    TFailureScope failures;
    const TCalcAllArgs a{AdoCOn,
                         F辅助生产间接费率,
                         FJxBBXs,
                         TProjectData::Places(LEN_GLJ_预算价),
                         TProjectData::Places(LEN_DE_各项费用),
                         TProjectData::Places(LEN_DE_建安单价),
                         TPublicVar::StrToFloat(Edt计划利润率),
                         TPublicVar::StrToFloat(edt税金综合税率),
                         TProjectData::Places(LEN_DE_工程量),
                         TProjectData::Places(LEN_QD_综合单价),
                         TProjectData::Places(LEN_QD_金额),
                         清单合价计算方式,
                         TreeMitem,
                         F定额UP,
                         TProjectData::Places(总造价_LEN)};
    // The rows whose shown values the recalculation changes are logged: step 10 refreshes them.
    TChangedRows changed(AdoCOn);
    {
        // Quota rows are written once, by step 6, with what steps 1 and 5 worked out for them.
        TQuotaCarry carry(AdoCOn);
        // Quantities follow from the bills' quantities and formulas alone: after a change of
        // prices only they are what step 1 would give again.
        if (!quantitiesCurrent)
            CalcStep01_ReDeAmount(a);
        CalcStep02_calcCl(a);
        CalcStep03_CalcHNT(a);
        CalcStep04_CalcJX(a);
        CalcStep05_CalcitemRCJ(a);
        CalcStep06_CalcitemFXB_JXgongshi(a);
    }
    CalcStep07_CalcAFXB_JXgongshi(a);
    CalcStep08_calcDeToQd(a);
    CalcStep09_LeveCalcMainitem(a);
    TTotalsState::settleAll(AdoCOn);
    CalcStep10_Reloadmainitem(a, changed);
}

void TFrmMainProject::CalcAllOwn(bool quantitiesCurrent)
{
    CalcAll(AdoCOn, F辅助生产间接费率, FJxBBXs, LEN_GLJ_预算价, LEN_DE_各项费用, LEN_DE_建安单价,
            m_pageFee->rowText(QStringLiteral("计划利润率")), m_pageFee->rowText(QStringLiteral("税金综合税率")),
            LEN_DE_工程量, LEN_QD_综合单价, LEN_QD_金额, 清单合价计算方式, m_pageBills->TreeMitem, F定额UP,
            总造价_LEN, quantitiesCurrent);
    // Whatever starts a whole recalculation (the report page, a changed rate), its room is given
    // back once the window is idle.
    trimWhenIdle();
}

void TFrmMainProject::RefreshAll() { recalcAll(true); }

void TFrmMainProject::recalcAll(bool resourceTotals, bool quantitiesCurrent)
{
    TFailureScope failures;  // one command: its first failure is told
    BusyScope busy(this);
    TWaitScope wait(this);
    // Seconds on a large project: the progress window says what the program is doing.
    ProgressScope progress(QStringLiteral("正在计算造价"), 2);
    {
        RecalcWatch watch(AdoCOn);
        // Everything it writes follows from the inputs as they stand, and it settles them all:
        // the log need not compare the columns of every row it writes.
        TTotalsState::Derived derived(AdoCOn);
        CalcAllOwn(quantitiesCurrent);
    }
    NeedCalc = false;
    Progress::step();
    if (resourceTotals)
        AddRCJ();
    Progress::step();
    RefreshShownGrids();
    SetproTotal();
    // Where the tree was reloaded, the lookup of its rows and its kept numbering for the next edit
    // are made again once it is shown (at no cost where they still stand).
    QTimer::singleShot(0, this, [this] {
        if (!m_closing && m_pageBills) {
            TMainItem::PrepareReloadRows(m_pageBills->mitem());
            TMainItem::KeepOrderIfHeld(m_pageBills->mitem());
        }
    });
    trimWhenIdle();
}

void TFrmMainProject::trimWhenIdle()
{
    // The recalculation's working sets are freed by now, but the allocator keeps their room
    // unless told to give it back, and the window would hold it for the rest of the session.
    // Giving it back takes a while on a large project: it is done once the window is idle, not
    // while the estimator waits for the totals. The lines the passes keep for the next whole
    // recalculation go then too: a next refresh reads them again at little cost, and the window
    // would hold them, the largest single buffer after the project itself, for nothing.
    if (!m_trimTimer) {
        m_trimTimer = new QTimer(this);
        m_trimTimer->setSingleShot(true);
        m_trimTimer->setInterval(kTrimDelayMs);
        connect(m_trimTimer, &QTimer::timeout, this, giveBackRoom);
    }
    m_trimTimer->start();
}

void TFrmMainProject::AddRCJ()
{
    if (AdoCOn.isOpen()) {
        TWaitScope wait(this);
        // Resource totals are derived from the lines as they stand: they change no total.
        AddRCJ_Step();
    }
}

// ---------------------------------------------------------------------------------------------
// Status bar total

void TFrmMainProject::SetproTotal()
{
    // Outside a command scope this is the end of a command: what it changed is followed first.
    if (FBusy == 0 && !m_inCommandEnd && !m_closing) {
        CommandEnded();
        return;
    }
    ShowTotal();
}

void TFrmMainProject::ShowTotal()
{
    if (!AdoCOn.isOpen())
        return;
    // The total as the bill tree's TOTAL row shows it: in the places of the project total.
    // A total that is not what a full recalculation would give says so.
    QString text =
        TProjectData::TotalStatusText(TProjectData::ProjectTotal(AdoCOn), TProjectData::Places(总造价_LEN));
    if (!TTotalsState::current(AdoCOn))
        text += QStringLiteral("（未刷新）");
    if (TMainFrameLink* link = FrmMainLink())
        link->setStatusText(3, text);
}

void TFrmMainProject::FormActivate()
{
    SetproTotal();
    // Another window may have changed shared data meanwhile: the report tables are rebuilt.
    m_pageReports->SetReportFalse();
}

// ---------------------------------------------------------------------------------------------
// Saving

void TFrmMainProject::holdLock(bool on)
{
    if (on == m_lockHeld || Fdbname.isEmpty())
        return;
    if (on)
        // Another's lock stays as it is: the window then holds none.
        m_lockHeld = TProjectLock::take(Fdbname).outcome == TProjectLock::Outcome::Taken;
    else {
        TProjectLock::release(Fdbname);
        m_lockHeld = false;
    }
}

bool TFrmMainProject::inOpenedPlace() const
{
    // The file is gone (deleted, moved, its share unmounted), or its folder is another folder
    // under the same name now (a share mounted again, or the empty mount point it left).
    const TFileStamp now = TFileStamp::of(Fdbname);
    return !m_stamp.exists() || (now.exists() && QFileInfo(Fdbname).isFile() && now.sameFolder(m_stamp));
}

bool TFrmMainProject::confirmOverwrite(bool* saved, QString* error)
{
    *saved = false;
    if (!inOpenedPlace()) {
        // A save there would make a new file where nobody looks for it (and hide it under the
        // share once that is back): refused; the work can go to another file.
        const QString text = QStringLiteral("保存失败：工程文件已不在打开时的位置（已被删除或移走，或所在的共享文件夹已断开），"
                                            "不能保存到原位置：\n") + Fdbname;
        if (error) {
            *error = text + QStringLiteral("\n请用“另存”保存到其他文件。");
            return false;
        }
        if (TMessageBox::ShowYesNo(text + QStringLiteral("\n是否另存为其他文件？")) != MsgResult::Yes)
            return false;
        return saveElsewhere(saved, error);
    }
    if (TFileStamp::of(Fdbname) == m_stamp)
        return true;
    const int answer = TMessageBox::ShowYesNoCancel(
        QStringLiteral("工程文件在打开或上次保存之后已被其他用户或程序修改：\n") + Fdbname +
        QStringLiteral("\n选“是”覆盖其修改，选“否”另存为其他文件，选“取消”不保存。"));
    if (answer == MsgResult::Yes)
        return true;
    if (answer != MsgResult::No)
        return false;
    return saveElsewhere(saved, error);
}

bool TFrmMainProject::saveElsewhere(bool* saved, QString* error)
{
    TMainFrameLink* link = FrmMainLink();
    const QString target = link ? link->chooseSaveAsPath(Fdbname) : QString();
    if (target.isEmpty())
        return false;
    QString why;
    if (!WriteCopyTo(target, &why)) {
        const QString text = QStringLiteral("另存失败：") + why;
        if (error)
            *error = text;
        else
            TMessageBox::ShowMessage(text);
        return false;
    }
    MoveTo(target);
    *saved = true;
    return false;
}

void TFrmMainProject::MoveTo(const QString& target)
{
    holdLock(false);
    Fdbname = target;
    setWindowTitle(target);
    if (QWidget* sub = parentWidget())
        sub->setWindowTitle(target);
    m_readOnly = false;
    holdLock(true);
    m_stamp = TFileStamp::of(Fdbname);
}

void TFrmMainProject::OrderForFile()
{
    // A quota added leaves the bills after it numbered one place short (their order holds): the
    // file gets every row numbered in its depth-first place, as it always has.
    if (m_pageBills && AdoCOn.isOpen())
        TMainItem::SaveMainitemNodeOrder(AdoCOn, m_pageBills->mitem(), curproject_code.isEmpty() ? QStringLiteral("1")
                                                                                             : curproject_code,
                                         F定额UP);
}

std::function<void(db::Connection&)> TFrmMainProject::totalsMark()
{
    const bool current = TTotalsState::current(AdoCOn);
    const double total = current ? TProjectData::ProjectTotal(AdoCOn) : 0.0;
    const QString project = curproject_code.isEmpty() ? QStringLiteral("1") : curproject_code;
    return [current, total, project](db::Connection& c) {
        TTotalsState::writeMark(c, QStringLiteral("todata"), project, current, total);
    };
}

bool TFrmMainProject::saveToFile(QString* error)
{
    m_pageInfo->PostEdits();
    if (m_readOnly) {
        const QString text = QStringLiteral("工程以只读方式打开（其他用户正在使用），不能保存到原文件，请用“另存”保存到其他文件：\n") + Fdbname;
        if (error)
            *error = text;
        else
            TMessageBox::ShowMessage(text);
        return false;
    }
    bool savedElsewhere = false;
    if (!confirmOverwrite(&savedElsewhere, error))
        return savedElsewhere;
    QString why;
    // The bills are numbered for the file while its bytes are copied; the totals' mark is read
    // after that, as it always was.
    const auto mark = [this](db::Connection& c) { totalsMark()(c); };
    if (TPublicVar::ProDatamemtofile(AdoCOn, Fdbname, KCaption, &why, mark, [this] { OrderForFile(); })) {
        m_stamp = TFileStamp::of(Fdbname);
        return true;
    }
    if (TAtomicFile::PlacedDespiteError(Fdbname)) {
        // The new file is in place: it is this window's own, and the next save asks nobody.
        m_stamp = TFileStamp::of(Fdbname);
        if (error)
            *error = why;
        else
            TMessageBox::ShowMessage(why);
        return false;
    }
    // The reason names the file already; it is named once.
    QString text = why.isEmpty() ? QStringLiteral("保存【") + KCaption + QStringLiteral("】失败：") + Fdbname : why;
    if (!text.contains(Fdbname))
        text += QLatin1Char('\n') + Fdbname;
    if (!text.contains(QStringLiteral("文件未")))
        text += QStringLiteral("\n文件未改变。");
    if (error)
        *error = text;
    else
        TMessageBox::ShowMessage(text);
    return false;
}

bool TFrmMainProject::SaveAllData(QString* error)
{
    BusyScope busy(this);
    // The file carries the totals: they are worked out first when not current.
    EnsureCurrent();
    const bool ok = saveToFile(error);
    SetproTotal();
    return ok;
}

bool TFrmMainProject::WriteCopyTo(const QString& target, QString* error)
{
    BusyScope busy(this);
    OrderForFile();
    // The new file gets the project layout and the rows of the copy; only a complete one
    // replaces the target.
    return TAtomicFile::Replace(
        target,
        [&](const QString& tmp, QString* why) {
            // The save makes the file itself when it is missing.
            QFile::remove(tmp);
            return TPublicVar::ProDatamemtofile(AdoCOn, tmp, KCaption, why, totalsMark());
        },
        error);
}

QString TFrmMainProject::BackupPath(const QString& fdbname, const QDateTime& when)
{
    const QString file = QFileInfo(fdbname).fileName();
    const QString name = file.left(qMax(0, int(file.size()) - 4));
    return AppPaths::userFile(QStringLiteral("备份/") + name + QLatin1Char('/') + name +
                          when.toString(QStringLiteral("yyyy-M-d H-m")) + QStringLiteral(".NGL"));
}

bool TFrmMainProject::Timer1Timer()
{
    TMainFrameLink* link = FrmMainLink();
    if (link && !link->saveButtonEnabled())
        return false;  // a save is under way
    // Never in the middle of a command, a modal dialog, an open transaction or the close
    // question: the copy may be half changed then.
    if (m_closing || isBusy() || TPublicVar::WaitDepth() > 0 || QApplication::activeModalWidget() || !AdoCOn.isOpen() ||
        AdoCOn.inTransaction() || Fdbname.isEmpty())
        return false;
    // A file that cannot be saved where it is was told at opening (read-only, another user's,
    // a folder that cannot be written): the interval does not repeat it.
    if (m_readOnly || !TAtomicFile::TargetProblem(Fdbname).isEmpty() || !TAtomicFile::FolderProblem(Fdbname).isEmpty())
        return false;
    // A file no longer where it was opened is told at the next 保存, not at every interval.
    if (!inOpenedPlace())
        return false;

    struct ButtonGuard {
        TMainFrameLink* link;
        explicit ButtonGuard(TMainFrameLink* l) : link(l) { if (link) link->setSaveButtonEnabled(false); }
        ~ButtonGuard() { if (link) link->setSaveButtonEnabled(true); }
    } guard(link);

    const QString dest = BackupPath(Fdbname, QDateTime::currentDateTime());
    QDir().mkpath(QFileInfo(dest).absolutePath());
    if (!SaveAllData())
        return false;

    // An existing copy of the same minute is only replaced by a complete one.
    if (!TFileSystemUtils::CopyFile(Fdbname, dest, false))
        TMessageBox::ShowMessage(QStringLiteral("备份文件失败：") + dest);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Closing

void TFrmMainProject::closeEvent(QCloseEvent* e)
{
    if (m_closing) {
        e->accept();
        return;
    }
    // The auto-save stays off while the question is open; Cancel and a failed save restore it.
    // AutoSave is cleared meanwhile too, so the main window's timer does not restart it.
    const bool timerWasActive = Timer1->isActive();
    const bool autoSaveWas = AutoSave;
    Timer1->stop();
    AutoSave = false;
    m_closing = true;
    const int answer =
        TMessageBox::ShowYesNoCancel(QStringLiteral("保存【") + KCaption + QStringLiteral("】数据吗？"));
    bool close = false;
    if (answer == MsgResult::Yes)
        close = saveToFile();  // a failure is shown and keeps the window
    else if (answer == MsgResult::No)
        close = true;
    if (close) {
        e->accept();
        return;
    }
    m_closing = false;
    AutoSave = autoSaveWas;
    if (timerWasActive)
        Timer1->start();
    e->ignore();
}

// ---------------------------------------------------------------------------------------------
// Bill tree

void TFrmMainProject::MtreeExpand(int leve)
{
    QTreeView* view = m_pageBills->TreeMitem;
    if (TTreeList* tree = TItemTreeModel::listOf(view)) {
        TTreeUpdate update(*tree);
        tree->fullCollapse();
        for (TTreeNode* n : tree->rows())
            if (n->level() <= leve)
                n->expand();
        return;
    }
    view->collapseAll();
    if (leve >= 0)
        view->expandToDepth(leve);
}

TTreeNode* TFrmMainProject::DWitem(const QString& item_code)
{
    QTreeView* view = m_pageBills->TreeMitem;
    TTreeList* tree = TItemTreeModel::listOf(view);
    if (!tree || tree->columnIndex(QStringLiteral("ITEM_CODE")) < 0 || tree->columnIndex(QStringLiteral("类别")) < 0)
        return nullptr;
    TTreeNode* found = nullptr;
    for (TTreeNode* n : tree->rows()) {
        if (n->text(QStringLiteral("ITEM_CODE")) == item_code && n->text(QStringLiteral("类别")) == QStringLiteral("清")) {
            found = n;
            break;
        }
    }
    if (!found)
        return nullptr;
    PageMain->setCurrentWidget(Tabzaojiashu);
    for (TTreeNode* p = found->parent(); p; p = p->parent())
        p->expand();
    found->expand();
    // The row jumped to is the one the next command acts on: it alone is selected and shown.
    tree->clearSelection();
    found->setSelected(true);
    found->focus();
    if (auto* model = qobject_cast<TItemTreeModel*>(view->model()))
        view->scrollTo(model->indexOf(found), QAbstractItemView::PositionAtTop);
    return found;
}

// ---------------------------------------------------------------------------------------------
// Page events

void TFrmMainProject::ReadyEnded(const QStringList& told)
{
    m_readying = false;
    for (const QString& text : told)
        TMessageBox::ShowMessage(text);
    if (std::exchange(m_pageLookPending, false) && !m_closing && PageMain->currentWidget() == Tabzaojiashu)
        PageMainChange(PageMain->currentIndex());
}

void TFrmMainProject::PageMainChange(int index)
{
    QWidget* page = PageMain->widget(index);
    // The bill tree is shown at once; whether its totals are current is looked at once what
    // opening makes ready is done (it holds the copy until then).
    if (page == Tabzaojiashu && m_readying && !NeedCalc) {
        m_pageLookPending = true;
        return;
    }
    if (page == tabGLJ && AdoCOn.isOpen()) {
        AddRCJ();
    } else if (page == Tabzaojiashu && NeedCalc) {
        RefreshAll();
    } else if (page == Tabzaojiashu && RealtimeCalc && !TotalsCurrent()) {
        BringCurrent();
    } else if (page == Tab报表输出) {
        // A new visit of the report page, then the full recalculation when the totals are not
        // current, then the library, the trees, the report data sets and the resource totals
        // (worked out again only when a row was written since they were).
        m_pageReports->SetReportFalse();
        if (!TotalsCurrent())
            RefreshAll();
        else
            ResourceTotals();
        m_pageReports->Enter();
    }
}

void TFrmMainProject::PageBotChange(int index)
{
    if (m_pageBills->PageBot->widget(index) != m_pageBills->Tab人材机)
        return;
    TTreeList* tree = TItemTreeModel::listOf(m_pageBills->TreeMitem);
    TTreeNode* row = tree ? tree->focused() : nullptr;
    if (!row || tree->columnIndex(QStringLiteral("类别")) < 0 || row->text(QStringLiteral("类别")) != QStringLiteral("定"))
        return;
    // Resource lines of the focused quota.
    m_quotaApply->FillRcj();
}

void TFrmMainProject::PagedaohangChange(int index)
{
    QWidget* tab = m_pageBills->Pagedaohang->widget(index);
    if (tab == m_pageBills->Tab清 && m_pageBills->ComQdFB->currentIndex() == -1) {
        QString name;
        if (Fxmlx == QStringLiteral("2003清单范本"))
            name = QStringLiteral("清单范本(2003)");
        else if (Fxmlx == QStringLiteral("2009清单范本"))
            name = QStringLiteral("清单范本(2009)");
        else if (Fxmlx == QStringLiteral("可行性估算") || Fxmlx == QStringLiteral("建议估算"))
            name = QStringLiteral("投资估算项目表");
        else if (Fxmlx == QStringLiteral("概算") || Fxmlx == QStringLiteral("预算"))
            name = QStringLiteral("路线概预算项目表");
        m_pageBills->ComQdFB->setCurrentIndex(m_pageBills->ComQdFB->findText(name));
        // The template tree follows the choice (ComQdFBChange, navigation pages).
    } else if (tab == m_pageBills->Tab套) {
        // Unit prices to reuse: the page's find button (cxButton1Click).
    }
}

void TFrmMainProject::PageRCJChange(int)
{
    if (AdoCOn.isOpen())
        AddRCJ();
}
