#pragma once
// Navigation page "定" of the bill page: the quota libraries of the data folder (the project's
// main library in bold), the browser of the chosen library with its search list, and below
// them the resource lines, work content, scope and note of the item under the cursor. The
// library is loaded into the project window's in-memory library connection (AdoDecon).

#include "db/database.h"

#include <QString>
#include <QWidget>
#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeView;
class TItemTreeBinding;
class TTreeList;
class TTreeNode;

class TNavDePage : public QWidget {
    Q_OBJECT
public:
    explicit TNavDePage(QWidget* parent = nullptr);

    // The window's library connection; set before AddDeCom.
    void setConnection(db::Connection* AdoDecon);

    QComboBox* ComDe = nullptr;
    QTabWidget* PageDe = nullptr;
    QWidget* Tab定额 = nullptr;
    QWidget* Tab查找定额 = nullptr;
    QWidget* Tab自编定额 = nullptr;  // hidden; stays empty
    QTreeView* TreeDe = nullptr;
    QLineEdit* EdtFindDE = nullptr;
    QPushButton* BtnFindDe = nullptr;  // "查找"
    QTreeView* TreeFindDe = nullptr;
    QTreeView* Treezibian = nullptr;
    QTabWidget* PageDeBot = nullptr;
    QTreeView* TreeDeRCJ = nullptr;
    QPlainTextEdit* MemDeGZNR = nullptr;
    QPlainTextEdit* MemDeSYFW = nullptr;
    QPlainTextEdit* MemDeFZ = nullptr;
    TTreeList& treeDe() const;
    TTreeList& treeFindDe() const;
    TTreeList& treeDeRCJ() const;

    // The project's main library (file name with extension), drawn in bold in ComDe.
    QString MainDename;

    // Fills ComDe with the libraries of sysdata/定额, selects the main one and shows it.
    void AddDeCom(const QString& mainDename);
    // The library chosen in ComDe is shown (the search list is cleared). A library that cannot
    // be shown (its message was given) leaves the page as it was, ComDe included.
    void ComDeChange();
    // The button "查找".
    void FindDeClick();
    // Shows a quota of a library (empty 定额册: the one in ComDe) in the browser, switching the
    // library first when it is another one.
    void LocatDe(const QString& 定额册, const QString& DE_CODE);

    // Double-click on a node of TreeDe or TreeFindDe: applying it to the bill tree. The quota
    // application installs this; unset, a double-click does nothing.
    std::function<void(TTreeList& tree, TTreeNode* node)> onApplyDeNode;

private:
    void showLibrary(const QString& name);
    void selectComDe(const QString& name);
    void nodeFocused(TTreeNode* node);

    db::Connection* m_conn = nullptr;
    TItemTreeBinding* m_de = nullptr;
    TItemTreeBinding* m_find = nullptr;
    TItemTreeBinding* m_rcj = nullptr;
    QString m_shown;  // the library the browser shows
};
