#pragma once
// The main window: an MDI frame holding one child window per open project, with the menus,
// toolbar and status bar of the program. It owns no project data: every project command acts on
// the active project window.

#include "main_frame.h"

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <functional>

class QAction;
class TStatusPanel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProcess;
class QTimer;
class QToolBar;
class QUrl;
class TFrmTezifu;

class TFrmMain : public QMainWindow, public TMainFrameLink {
    Q_OBJECT
public:
    explicit TFrmMain(QWidget* parent = nullptr);  // FormCreate
    ~TFrmMain() override;

    // --- TMainFrameLink -------------------------------------------------------------------
    QMdiArea* mdiArea() override { return MDIArea; }
    void setStatusText(int panel, const QString& text) override;
    QString statusText(int panel) const override;
    bool saveButtonEnabled() const override;
    void setSaveButtonEnabled(bool on) override;
    QString chooseSaveAsPath(const QString& file) override;
    TFrmMainProject* activeProject() override;

    // --- file commands --------------------------------------------------------------------
    void OPenProject(const QString& DbName, const QString& Fcaption, const QString& xmlx);
    static void SetRecentFile(const QString& Fpath);
    void N新建Click();       // "新建"
    void N打开Click();       // "打开"
    void N最近文件Click();   // "最近文件"
    void N保存Click();       // "保存"
    void N另存Click();       // "另存"
    // --- other commands -------------------------------------------------------------------
    void N刷新造价Click();
    void N5Click();  // "江西电子评标接口"
    void N特殊字符Click();
    void N客服QQClick();
    void N系统设置Click();
    void N关于Click();
    void N在线升级Click();
    void OpenDocument(const QString& name);  // an item of "文件说明"; told when nothing opens it
    // Where the palette and the support window open: below the toolbar, at the right of the
    // window area (screen coordinates), for a window of the given size.
    QPoint BesideToolbar(const QSize& size) const;
    void TileWindows(bool sideBySide);       // 水平平铺 (side by side) / 垂直平铺 (stacked)
    void Timer1Timer();                      // auto-save gating
    // What the settings command changes in one open project window.
    static void ApplySysSettings(TFrmMainProject* p, int bakMinutes, bool deUp, bool deUpChanged);

    QList<TFrmMainProject*> projectWindows() const;

    // --- replaceable platform choices (tests put their own) --------------------------------
    // The open dialog: files chosen (empty = cancelled); dir is the initial folder or empty.
    static std::function<QStringList(QWidget*, const QString& dir)> chooseOpenFiles;
    // The save dialog for save-as: the chosen name, or empty.
    static std::function<QString(QWidget*, const QString& proposal)> chooseSaveFile;
    // Opens a document or a chat address with the desktop's handler.
    static std::function<bool(const QUrl&)> openUrl;

    bool FirstOpen = true;
    QString FLastOpenDir;  // folder of the last choice in the open dialog

    // Controls
    QMdiArea* MDIArea;
    QToolBar* ToolBar1;
    QMenu* Menu文件;
    QMenu* Menu设置;
    QMenu* Menu数据维护;
    QMenu* Menu窗口;
    QMenu* Menu帮助;
    QMenu* N文件说明;
    QAction* N新建;
    QAction* N打开;
    QAction* N最近文件;
    QAction* ToolButton2;  // "保存": also the lock of the auto-save
    QAction* N另存;
    QAction* N特殊字符;
    QAction* N刷新造价;
    QAction* N客服QQ;
    QAction* N江西电子评标接口;
    QAction* N工程设置;
    QAction* N系统设置;
    QAction* N费率文件维护;
    QAction* N清单范本维护;
    QAction* N养路费车船税;
    QAction* N层叠;
    QAction* N垂直平铺;
    QAction* N水平平铺;
    QAction* N在线升级;
    QAction* N关于;
    TStatusPanel* StatusPanels[4];
    QTimer* Timer1;
    QPointer<TFrmTezifu> FrmTezifu1;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildMenus();
    void fillDocumentsMenu();
    void fillWindowMenu();
    QMdiSubWindow* subWindowOf(QWidget* w) const;

    QPointer<QProcess> m_updater;  // the updater started to install an update
    bool m_shown = false;
};

extern TFrmMain* FrmMain;

// Turns a wheel over a combo box into nothing, so the wheel never changes a combo's value.
class TWheelHook : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
