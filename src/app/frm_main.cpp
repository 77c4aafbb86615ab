#include "frm_main.h"
#include "status_panel.h"

#include "atomic_file.h"

#include "app_paths.h"
#include "frm_guanyu.h"
#include "frm_new_project.h"
#include "frm_open_project.h"
#include "frm_projectproperties.h"
#include "frm_qq.h"
#include "frm_sys_set.h"
#include "frm_tezifu.h"
#include "frm_export_excel_tb.h"
#include "frm_flgl.h"
#include "frm_ylfccs.h"
#include "frm_zcgl.h"
#include "main_item.h"
#include "message_box.h"
#include "project_files.h"
#include "project_lock.h"
#include "page_bills.h"
#include "page_fee_params.h"
#include "project_window.h"
#include "public_var.h"
#include "recent_files.h"
#include "startup.h"
#include "sys_set_data.h"
#include "sys_settings.h"
#include "tree_list.h"
#include "uconst.h"
#include "working_copy.h"
#include "file_dialog_folder.h"

#include <future>
#include <system_error>

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QWheelEvent>

TFrmMain* FrmMain = nullptr;

namespace {

// A copy over a project another user has open would overwrite that user's work (and be
// overwritten by that user's next save): asked first. The other's lock is never touched.
bool mayCopyOnto(const QString& target)
{
    const std::optional<TLockOwner> owner = TProjectLock::otherOwner(target);
    return !owner || TMessageBox::ShowYesNo(TProjectLock::saveOverQuestion(target, *owner)) == MsgResult::Yes;
}

}  // namespace

std::function<QStringList(QWidget*, const QString&)> TFrmMain::chooseOpenFiles = [](QWidget* parent, const QString& dir) {
    return TFileDialogFolder::Remember(QFileDialog::getOpenFileNames(
        parent, QStringLiteral("打开"), TFileDialogFolder::StartIn(dir), QStringLiteral("工程文件 (*.NGL *.ngl)")));
};

std::function<QString(QWidget*, const QString&)> TFrmMain::chooseSaveFile = [](QWidget* parent, const QString& proposal) {
    // No overwrite question: the copy replaces the chosen file. The copy is proposed beside the
    // project itself, not in the folder of the last import or export.
    const QString start = proposal;
    QFileDialog dlg(parent, QStringLiteral("另存"), start, QStringLiteral("工程文件 (*.NGL *.ngl)"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(QStringLiteral("NGL"));
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    dlg.selectFile(start);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return TFileDialogFolder::Remember(dlg.selectedFiles().first());
};

std::function<bool(const QUrl&)> TFrmMain::openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

// ------------------------------------------------------------------------------------------
bool TWheelHook::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    // The combo box itself or its inner edit; its drop-down list keeps scrolling.
    QObject* o = watched;
    if (qobject_cast<QLineEdit*>(o) && qobject_cast<QComboBox*>(o->parent()))
        o = o->parent();
    if (auto* combo = qobject_cast<QComboBox*>(o)) {
        Q_UNUSED(combo);
        event->accept();
        return true;
    }
    return false;
}

// ------------------------------------------------------------------------------------------
TFrmMain::TFrmMain(QWidget* parent) : QMainWindow(parent)
{
    FrmMain = this;
    // 1. work folder of intermediate files
    QDir().mkpath(AppPaths::userFile(QStringLiteral("temp")));
    // 2.
    FirstOpen = true;
    setWindowTitle(TStartup::ApplicationTitle());
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    MDIArea = new QMdiArea(this);
    MDIArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MDIArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(MDIArea);
    buildMenus();

    for (int i = 0; i < 4; ++i) {
        StatusPanels[i] = new TStatusPanel(this);
        StatusPanels[i]->setFills(i == 3);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // Four separate panels, as on a status bar of panels.
        StatusPanels[i]->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        StatusPanels[i]->setContentsMargins(4, 0, 4, 0);
        statusBar()->addWidget(StatusPanels[i], i == 3 ? 1 : 0);
    }

    Timer1 = new QTimer(this);
    Timer1->setInterval(10000);
    connect(Timer1, &QTimer::timeout, this, &TFrmMain::Timer1Timer);
    Timer1->start();

    SetFrmMainLink(this);

    // 3. the wheel hook, program-wide
    qApp->installEventFilter(new TWheelHook(this));
    // 4. bill-tree colours
    TPublicVar::LoadSyscolor();
    // 5. status bar
    const QStringList panels = TStartup::StatusTexts();
    for (int i = 0; i < 3; ++i)
        StatusPanels[i]->setText(panels[i]);
    StatusPanels[3]->setText(QStringLiteral("总造价："));
    // 6.-7. VAT-reform mode and factors
    TStartup::LoadYgzFactors();
    // 8.
    fillDocumentsMenu();
}

TFrmMain::~TFrmMain()
{
    if (FrmMainLink() == this)
        SetFrmMainLink(nullptr);
    if (FrmMain == this)
        FrmMain = nullptr;
}

void TFrmMain::buildMenus()
{
    auto make = [this](const QString& text, void (TFrmMain::*slot)()) {
        auto* a = new QAction(text, this);
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        return a;
    };
    N新建 = make(QStringLiteral("新建"), &TFrmMain::N新建Click);
    N打开 = make(QStringLiteral("打开"), &TFrmMain::N打开Click);
    N最近文件 = make(QStringLiteral("最近文件"), &TFrmMain::N最近文件Click);
    ToolButton2 = make(QStringLiteral("保存"), &TFrmMain::N保存Click);
    N另存 = make(QStringLiteral("另存"), &TFrmMain::N另存Click);
    N特殊字符 = make(QStringLiteral("特殊字符"), &TFrmMain::N特殊字符Click);
    N刷新造价 = make(QStringLiteral("刷新造价"), &TFrmMain::N刷新造价Click);
    N客服QQ = make(QStringLiteral("客服QQ"), &TFrmMain::N客服QQClick);
    N江西电子评标接口 = make(QStringLiteral("江西电子评标接口"), &TFrmMain::N5Click);
    N工程设置 = make(QStringLiteral("工程设置"), nullptr);
    connect(N工程设置, &QAction::triggered, this, [this] {
        // Project properties of the active project window; after OK it re-reads its places.
        if (TFrmMainProject* p = activeProject()) {
            TFrmMainProject::BusyScope busy(p);
            if (TFrmProjectproperties::showform(p->AdoCOn, p->Fdbname)) {
                p->SetLen();
                // The dialog also stores the profit and tax rates, which the recalculation reads
                // from the fee page's rows: show the stored ones there.
                if (TPageFeeParams* fee = p->pageFeeParams())
                    fee->Loadcanshusheding();
                // New places change every amount: with real-time calculation they are worked out
                // at once, wherever the window stands; otherwise the total shows as not current.
                if (RealtimeCalc)
                    p->BringCurrent();
                update();
            }
        }
    });
    N系统设置 = make(QStringLiteral("系统设置"), &TFrmMain::N系统设置Click);
    N费率文件维护 = make(QStringLiteral("费率文件维护"), nullptr);
    connect(N费率文件维护, &QAction::triggered, this, [] { TFrmFLGL::showForm(); });
    N清单范本维护 = make(QStringLiteral("清单范本维护"), nullptr);
    connect(N清单范本维护, &QAction::triggered, this, [] { TFrmZCGL::ShowForm(); });
    N养路费车船税 = make(QStringLiteral("养路费车船税"), nullptr);
    connect(N养路费车船税, &QAction::triggered, this, [] { TFrmYLFCCS::ShowForm(); });
    N层叠 = new QAction(QStringLiteral("层叠"), this);
    connect(N层叠, &QAction::triggered, MDIArea, &QMdiArea::cascadeSubWindows);
    N垂直平铺 = new QAction(QStringLiteral("垂直平铺"), this);
    connect(N垂直平铺, &QAction::triggered, this, [this] { TileWindows(false); });
    N水平平铺 = new QAction(QStringLiteral("水平平铺"), this);
    connect(N水平平铺, &QAction::triggered, this, [this] { TileWindows(true); });
    N在线升级 = make(QStringLiteral("在线升级"), &TFrmMain::N在线升级Click);
    N关于 = make(QStringLiteral("关于"), &TFrmMain::N关于Click);

    Menu文件 = menuBar()->addMenu(QStringLiteral("文件"));
    Menu文件->addAction(N新建);
    Menu文件->addAction(N打开);
    Menu文件->addAction(ToolButton2);
    Menu文件->addAction(N另存);
    Menu文件->addSeparator();
    Menu文件->addAction(N江西电子评标接口);
    Menu设置 = menuBar()->addMenu(QStringLiteral("设置"));
    Menu设置->addAction(N工程设置);
    Menu设置->addAction(N系统设置);
    Menu数据维护 = menuBar()->addMenu(QStringLiteral("数据维护"));
    Menu数据维护->addAction(N费率文件维护);
    Menu数据维护->addAction(N清单范本维护);
    Menu数据维护->addAction(N养路费车船税);
    Menu窗口 = menuBar()->addMenu(QStringLiteral("窗口"));
    connect(Menu窗口, &QMenu::aboutToShow, this, &TFrmMain::fillWindowMenu);
    fillWindowMenu();
    menuBar()->addAction(N在线升级);
    Menu帮助 = menuBar()->addMenu(QStringLiteral("帮助"));
    N文件说明 = Menu帮助->addMenu(QStringLiteral("文件说明"));
    Menu帮助->addAction(N关于);

    ToolBar1 = addToolBar(QStringLiteral("工具栏"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Pictures of the toolbar buttons from the style; the captions stay shown under them.
    const std::pair<QAction*, QStyle::StandardPixmap> icons[] = {
        {N新建, QStyle::SP_FileIcon},           {N打开, QStyle::SP_DialogOpenButton},
        {N最近文件, QStyle::SP_DirOpenIcon},     {ToolButton2, QStyle::SP_DialogSaveButton},
        {N另存, QStyle::SP_DriveFDIcon},         {N特殊字符, QStyle::SP_FileDialogContentsView},
        {N刷新造价, QStyle::SP_BrowserReload},   {N客服QQ, QStyle::SP_MessageBoxQuestion}};
    const QSize iconSize = ToolBar1->iconSize();
    for (const auto& [action, pixmap] : icons) {
        // Some pictures of the style are small; all buttons get them at one size.
        QPixmap pm = style()->standardIcon(pixmap).pixmap(iconSize);
        if (!pm.isNull() && pm.size() != iconSize)
            pm = pm.scaled(iconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        action->setIcon(QIcon(pm));
    }
    for (QAction* a : {N新建, N打开, N最近文件, ToolButton2, N另存})
        ToolBar1->addAction(a);
    ToolBar1->addSeparator();
    ToolBar1->addAction(N特殊字符);
    ToolBar1->addAction(N刷新造价);
    ToolBar1->addSeparator();
    ToolBar1->addAction(N客服QQ);
    for (QAction* a : ToolBar1->actions())
        if (QWidget* w = ToolBar1->widgetForAction(a); w && !a->isSeparator())
            w->setMinimumWidth(75);
}

void TFrmMain::fillWindowMenu()
{
    Menu窗口->clear();
    Menu窗口->addAction(N层叠);
    Menu窗口->addAction(N垂直平铺);
    Menu窗口->addAction(N水平平铺);
    const QList<QMdiSubWindow*> subs = MDIArea->subWindowList();
    if (!subs.isEmpty())
        Menu窗口->addSeparator();
    int n = 0;
    for (QMdiSubWindow* sub : subs) {
        QString title = sub->windowTitle();
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* a = Menu窗口->addAction(QStringLiteral("%1 %2").arg(++n).arg(title));
        a->setCheckable(true);
        a->setChecked(sub == MDIArea->currentSubWindow());
        QPointer<QMdiSubWindow> p(sub);
        connect(a, &QAction::triggered, this, [this, p] {
            if (p)
                MDIArea->setActiveSubWindow(p);
        });
    }
}

void TFrmMain::fillDocumentsMenu()
{
    N文件说明->clear();
    for (const QString& name : TStartup::DocumentFiles()) {
        if (!QFileInfo::exists(TStartup::DocumentPath(name)))
            continue;
        QString caption = name;
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));  // captions stay the file names
        QAction* a = N文件说明->addAction(caption);
        a->setData(name);
        connect(a, &QAction::triggered, this, [this, name] { OpenDocument(name); });
    }
}

void TFrmMain::OpenDocument(const QString& name)
{
    // Help files and every other document go to the desktop's handler for their type.
    if (!openUrl(QUrl::fromLocalFile(TStartup::DocumentPath(name))))
        TMessageBox::ShowMessage(QStringLiteral("没有可以打开此文件的程序：") + TStartup::DocumentPath(name));
}

QPoint TFrmMain::BesideToolbar(const QSize& size) const
{
    // The top right corner of the window area, just below the toolbar: the toolbar and the
    // menus stay free, and the project's page tabs on the left too.
    const QPoint areaTopRight = MDIArea->mapToGlobal(QPoint(MDIArea->width(), 0));
    QPoint p(areaTopRight.x() - size.width(), areaTopRight.y());
    if (QScreen* screen = this->screen()) {
        const QRect avail = screen->availableGeometry();
        p.setX(qBound(avail.left(), p.x(), qMax(avail.left(), avail.right() + 1 - size.width())));
        p.setY(qBound(avail.top(), p.y(), qMax(avail.top(), avail.bottom() + 1 - size.height())));
    }
    return p;
}

void TFrmMain::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        TPublicVar::SetMainItemColor();
    }
}

// --- TMainFrameLink -----------------------------------------------------------------------
void TFrmMain::setStatusText(int panel, const QString& text)
{
    if (panel >= 0 && panel < 4)
        StatusPanels[panel]->setText(text);
}

QString TFrmMain::statusText(int panel) const
{
    return panel >= 0 && panel < 4 ? StatusPanels[panel]->text() : QString();
}

bool TFrmMain::saveButtonEnabled() const { return ToolButton2->isEnabled(); }
void TFrmMain::setSaveButtonEnabled(bool on) { ToolButton2->setEnabled(on); }

TFrmMainProject* TFrmMain::activeProject()
{
    QMdiSubWindow* sub = MDIArea->currentSubWindow();
    return sub ? qobject_cast<TFrmMainProject*>(sub->widget()) : nullptr;
}

QList<TFrmMainProject*> TFrmMain::projectWindows() const
{
    QList<TFrmMainProject*> out;
    for (QMdiSubWindow* sub : MDIArea->subWindowList())
        if (auto* p = qobject_cast<TFrmMainProject*>(sub->widget()))
            out << p;
    return out;
}

QMdiSubWindow* TFrmMain::subWindowOf(QWidget* w) const
{
    for (QMdiSubWindow* sub : MDIArea->subWindowList())
        if (sub->widget() == w)
            return sub;
    return nullptr;
}

// --- file commands ------------------------------------------------------------------------
void TFrmMain::SetRecentFile(const QString& Fpath) { TRecentFiles::SetRecentFile(Fpath); }

void TFrmMain::OPenProject(const QString& DbName, const QString& Fcaption, const QString& xmlx)
{
    // 1. A window already on this file (whatever path names it) comes forward.
    if (TFrmMainProject* open = TFrmMainProject::FindOpen(DbName)) {
        if (QMdiSubWindow* sub = subWindowOf(open)) {
            if (sub->isMinimized())
                sub->showNormal();
            MDIArea->setActiveSubWindow(sub);
        }
        open->raise();
        return;
    }
    // 2.
    if (DbName.isEmpty())
        return;
    if (!QFileInfo(DbName).isFile()) {
        TMessageBox::ShowMessage(QStringLiteral("文件不存在：") + DbName);
        return;
    }
    TWaitScope wait(this);
    // Checking first also lets a file left by an interrupted save recover its last saved state,
    // so that the dated copy below is of the project and not of the broken file. Its trees are
    // checked by the window, on the bytes its load reads.
    const QString problem = WorkingCopy::checkProjectLayout(DbName);
    if (!problem.isEmpty()) {
        TMessageBox::ShowMessage(problem);
        return;
    }
    // 5. The dated copy is taken beside the load, which only reads the file too, and is complete
    // before the upgrade touches the file.
    const QString backupPath = TProjectFiles::OpenBackupPath(DbName, QDateTime::currentDateTime());
    std::future<QString> backupMade;
    try {
        backupMade = std::async(std::launch::async,
                                [DbName, backupPath] { return TProjectFiles::CopyOpenBackup(DbName, backupPath); });
    } catch (const std::system_error&) {
        // No thread: the copy is made here.
    }
    QString backup;
    // Called once, before the upgrade writes to the file.
    auto backupDone = [&] {
        backup = backupMade.valid() ? backupMade.get() : TProjectFiles::CopyOpenBackup(DbName, backupPath);
    };
    const bool wasWritable = QFileInfo(DbName).isWritable();
    // 4., 6.-10. The window upgrades the file checked above and loads its copy; a failure was shown.
    TFrmMainProject* w = TFrmMainProject::OpenProject(DbName, Fcaption, xmlx, true, backupDone);
    if (!w) {
        if (backupMade.valid())
            backup = backupMade.get();
        // Nothing was opened: neither a recent-list entry nor a copy of a file that is no project.
        TProjectFiles::DropOpenBackup(backup);
        return;
    }
    // 3.
    SetRecentFile(DbName);
    if (!wasWritable) {
        TMessageBox::ShowMessage(QStringLiteral("文件【") + DbName +
                                 QStringLiteral("】是只读的，修改将无法保存到该文件，请用“另存”保存到其他文件。"));
        return;
    }
    // The file may be writable while its folder is not, and a save makes its new file there.
    const QString folder = TAtomicFile::FolderProblem(DbName);
    if (!folder.isEmpty() && !w->isReadOnly() &&
        TMessageBox::ShowYesNo(folder + QStringLiteral("\n是否现在另存？")) == MsgResult::Yes)
        N另存Click();
}

void TFrmMain::N新建Click()
{
    QString Bh, Mc, XMlx, Mde_no, Mde_name;
    if (!TFrmNewProject::ShowForm(Bh, Mc, XMlx, Mde_no, Mde_name))
        return;
    const QString path = TProjectFiles::NewProjectPath(XMlx, Mc);
    QString error;
    if (!TProjectFiles::CreateProject(path, Bh, Mc, XMlx, Mde_no, Mde_name, &error)) {
        TMessageBox::ShowMessage(QStringLiteral("新建项目失败！\n") + error);
        return;
    }
    OPenProject(path, path, XMlx);
    // A new project is priced at once: its machine and material prices, its lines and its total
    // are shown worked out rather than blank.
    if (TFrmMainProject* p = TFrmMainProject::FindOpen(path))
        p->RefreshAll();
}

void TFrmMain::N打开Click()
{
    const QString dir = AppPaths::userFile(QStringLiteral("工程文件"));
    QDir().mkpath(dir);
    // The first dialog starts in 工程文件; later ones where the last choice was made.
    const QStringList files = chooseOpenFiles(this, FirstOpen ? dir : FLastOpenDir);
    if (files.isEmpty())
        return;
    FirstOpen = false;
    FLastOpenDir = QFileInfo(files.first()).absolutePath();
    for (const QString& f : files)
        OPenProject(f, f, QStringLiteral("2003清单范本"));
    if (files.size() > 1)
        TileWindows(true);
}

void TFrmMain::N最近文件Click()
{
    QStringList paths;
    if (!TFrmOpenProject::ShowForm(paths))
        return;
    for (const QString& f : paths)
        OPenProject(f, f, QStringLiteral("2003清单范本"));
    if (paths.size() > 1)
        TileWindows(true);
}

void TFrmMain::N保存Click()
{
    if (TFrmMainProject* p = activeProject()) {
        TFrmMainProject::BusyScope busy(p);
        p->SaveAllData();
    }
}

QString TFrmMain::chooseSaveAsPath(const QString& file)
{
    const QString target = chooseSaveFile(this, TProjectFiles::SaveAsProposal(file));
    if (target.isEmpty())
        return {};
    QStringList others;
    for (TFrmMainProject* o : projectWindows())
        if (o->Fdbname != file)
            others << o->Fdbname;
    if (TProjectFiles::SaveAsDecision(file, target, others) != TProjectFiles::SaveAsKind::CopyTo) {
        TMessageBox::ShowMessage(TProjectFiles::SaveAsRefusedText(target));
        return {};
    }
    if (!mayCopyOnto(target))
        return {};
    return target;
}

void TFrmMain::N另存Click()
{
    TFrmMainProject* p = activeProject();
    if (!p)
        return;
    TFrmMainProject::BusyScope busy(p);
    const QString target = chooseSaveFile(this, TProjectFiles::SaveAsProposal(p->Fdbname));
    if (target.isEmpty())
        return;
    QStringList others;
    for (TFrmMainProject* o : projectWindows())
        if (o != p)
            others << o->Fdbname;
    switch (TProjectFiles::SaveAsDecision(p->Fdbname, target, others)) {
    case TProjectFiles::SaveAsKind::PlainSave:
        p->SaveAllData();
        return;
    case TProjectFiles::SaveAsKind::Refused:
        TMessageBox::ShowMessage(TProjectFiles::SaveAsRefusedText(target));
        return;
    case TProjectFiles::SaveAsKind::CopyTo:
        if (!mayCopyOnto(target))
            return;
        break;
    }
    // The window's own file is saved first and then copied. When the own file cannot be
    // written (a read-only file), the copy in memory is written straight to the new file, so
    // that save-as still rescues the work; the own file stays as it was.
    QString ownError;
    const bool ownSaved = p->SaveAllData(&ownError);
    QString error;
    if (ownSaved ? !TProjectFiles::CopyFileAtomic(p->Fdbname, target, &error) : !p->WriteCopyTo(target, &error)) {
        TMessageBox::ShowMessage(QStringLiteral("另存失败！\n") + (ownSaved ? QString() : ownError + QLatin1Char('\n')) +
                                 error);
        return;
    }
    if (!ownSaved)
        TMessageBox::ShowMessage(ownError + QStringLiteral("\n工程已另存到：") + target);
    // The window now works on the copy; the close question keeps its old name (KCaption).
    p->MoveTo(target);
}

// --- other commands -----------------------------------------------------------------------
void TFrmMain::N5Click()
{
    // The bid-evaluation workbook of the active project; the project is saved afterwards,
    // whether or not a workbook was written.
    if (TFrmMainProject* p = activeProject()) {
        TFrmMainProject::BusyScope busy(p);
        // The workbook carries the bid's totals: they are worked out first when not current.
        p->EnsureCurrent();
        TFrmExportExcelTB::ShowForm(p->AdoCOn, p->curproject_code, QStringLiteral("接口文件"));
        p->SaveAllData();
    }
}

void TFrmMain::N刷新造价Click()
{
    if (TFrmMainProject* p = activeProject()) {
        TFrmMainProject::BusyScope busy(p);
        p->RefreshAll();
    }
}

void TFrmMain::N特殊字符Click()
{
    if (FrmTezifu1 && FrmTezifu1->isVisible())
        FrmTezifu1->close();
    if (!activeProject())
        return;
    FrmTezifu1 = new TFrmTezifu(this);
    FrmTezifu1->resize(540, 300);
    FrmTezifu1->move(BesideToolbar(FrmTezifu1->size()));
    FrmTezifu1->show();
}

void TFrmMain::N客服QQClick()
{
    if (FrmQQ) {
        if (!FrmQQ->isVisible())
            FrmQQ->move(BesideToolbar(FrmQQ->size()));
        FrmQQ->show();
        FrmQQ->raise();
    }
}

void TFrmMain::N系统设置Click()
{
    const bool before = TSysSetData::DeUpSetting();
    TFrmSysSet::ShowForm();
    TPublicVar::SetMainItemColor();
    TPublicVar::LoadSyscolor();
    const bool after = TSysSetData::DeUpSetting();
    const int minutes = TSysSetData::BakTimeSetting();
    for (TFrmMainProject* p : projectWindows())
        ApplySysSettings(p, minutes, after, after != before);
}

void TFrmMain::ApplySysSettings(TFrmMainProject* p, int bakMinutes, bool deUp, bool deUpChanged)
{
    TPageBills* bills = p->pageBills();
    if (bills && bills->TreeMitem)
        bills->TreeMitem->viewport()->update();
    if (p->Timer1)
        p->Timer1->setInterval(bakMinutes * 60000);
    p->F定额UP = deUp;
    if (!deUpChanged || !bills)
        return;
    // 类别 and 取费类别 show exactly when quota rows stand in the tree.
    p->OpenStep_SetMainItemColumnVis();
    if (deUp) {
        bills->PageBot->setCurrentWidget(bills->Tab人材机);
        bills->setBottomTabVisible(bills->cxTabSheet2, false);
    } else {
        bills->setBottomTabVisible(bills->cxTabSheet2, true);
        bills->PageBot->setCurrentIndex(0);
    }
    // The bill tree is rebuilt with quota rows placed by the new setting, then shown to level 0.
    TTreeList& tree = bills->mitem();
    // The bill the estimator stood on (the bill of a quota row) stays the current one.
    TTreeNode* was = tree.focused();
    if (was && TMainItem::IsQuota(was))
        was = was->parent();
    const QString bill = was ? was->text(QStringLiteral("ITEM_CODE")) : QString();
    TMainItem::AddMainItem(p->AdoCOn, p->curproject_code, tree, deUp);
    tree.fullExpand();
    p->MtreeExpand(0);
    p->KeepCurrentBill(bill);
}

void TFrmMain::N关于Click() { TFrmguanyu::ShowForm(); }

void TFrmMain::N在线升级Click()
{
    if (m_updater && m_updater->state() != QProcess::NotRunning) {
        TMessageBox::ShowMessage(QStringLiteral("升级程序正在运行！"));
        return;
    }
    const QString path = TStartup::UpdaterPath();
    if (!QFileInfo(path).isFile()) {
        TMessageBox::ShowMessage(QStringLiteral("升级文件不存在！"));
        return;
    }
    auto* check = new QProcess(this);
    check->start(path, {QStringLiteral("-checkforupdates")});
    if (!check->waitForStarted()) {
        TMessageBox::ShowMessage(QStringLiteral("升级程序无法启动（没有执行权限或文件已损坏）：") + path);
        delete check;
        return;
    }
    // The check blocks the program for at most 520 s.
    const bool ended = check->waitForFinished(520000);
    const int code = ended && check->exitStatus() == QProcess::NormalExit ? check->exitCode() : -1;
    if (ended)
        delete check;
    else
        m_updater = check;  // still running: it counts as the running updater
    if (code == 0) {
        TMessageBox::ShowMessage(QStringLiteral("已经是最新版本！"));
        return;
    }
    if (TMessageBox::ShowYesNo(QStringLiteral("发现更新，现在更新吗")) != MsgResult::Yes)
        return;
    if (m_updater && m_updater->state() != QProcess::NotRunning)
        return;  // one updater at a time
    delete m_updater;
    m_updater = new QProcess(this);
    m_updater->start(path, {});
}

void TFrmMain::TileWindows(bool sideBySide)
{
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* s : MDIArea->subWindowList())
        if (s->isVisible() && !s->isMinimized())
            subs << s;
    if (subs.isEmpty())
        return;
    const QRect area = MDIArea->viewport()->rect();
    const int n = int(subs.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* s = subs[i];
        s->showNormal();
        if (sideBySide) {
            const int w = area.width() / n;
            s->setGeometry(i * w, 0, i == n - 1 ? area.width() - i * w : w, area.height());
        } else {
            const int h = area.height() / n;
            s->setGeometry(0, i * h, area.width(), i == n - 1 ? area.height() - i * h : h);
        }
    }
}

void TFrmMain::Timer1Timer()
{
    TFrmMainProject* active = activeProject();
    for (TFrmMainProject* p : projectWindows()) {
        if (!p->Timer1)
            continue;
        const bool on = p == active && p->AutoSave;
        if (on && !p->Timer1->isActive())
            p->Timer1->start();
        else if (!on && p->Timer1->isActive())
            p->Timer1->stop();
    }
}

void TFrmMain::closeEvent(QCloseEvent* e)
{
    // Qt deletes a closed child at once, so the windows are taken from a snapshot; the first
    // window that keeps itself open (Cancel on its save question) stops the shutdown.
    QList<QPointer<QMdiSubWindow>> subs;
    for (QMdiSubWindow* s : MDIArea->subWindowList())
        subs << s;
    for (const QPointer<QMdiSubWindow>& s : subs) {
        if (!s)
            continue;
        if (!s->close()) {
            e->ignore();
            return;
        }
    }
    if (FrmTezifu1)
        FrmTezifu1->close();
    // The support window lives until the program ends; hidden, it does not keep the program open.
    if (FrmQQ)
        FrmQQ->hide();
    e->accept();
}
