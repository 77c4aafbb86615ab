#pragma once
// "费率文件管理": maintains one fee-rate library (.GFL) at a time on an in-memory copy. Three
// pages: the rate grid of a region, standard and fee item ("编辑费率标准"), the library's own
// parameters with the fee table they give ("费率预览", on the fee page's own operations), and
// the fee-formula tree ("计算公式设置"). "保存", "打开" and closing write the copy back, all or
// nothing; a failed write-back is shown and keeps what is open.

#include "db/database.h"
#include "fee_library.h"
#include "form_base.h"
#include "main_feilv.h"

#include <QAbstractTableModel>
#include <memory>

class QComboBox;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QTabWidget;
class QTreeView;
class TPropertyGrid;
class TQfTreePanel;
class TTreeList;
class TItemTreeBinding;

// The rate grid TreeFLSZ: 参数号 (read only), 参数名称 and the 15 fee classes; a rate of 0 shows
// empty. An edited cell writes its row back at once; a text that is no number is refused.
class TRateGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TRateGridModel(db::Connection& con, QObject* parent = nullptr) : QAbstractTableModel(parent), m_con(con) {}
    void setRows(std::vector<TFeeLibrary::RateRow> rows);
    const std::vector<TFeeLibrary::RateRow>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    static QString classHeader(int k);  // 1..15, two lines

private:
    db::Connection& m_con;
    std::vector<TFeeLibrary::RateRow> m_rows;
};

class TFrmFLGL : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmFLGL(QWidget* parent = nullptr);
    ~TFrmFLGL() override;
    // The path is not used: the window always starts with no library open.
    static void showForm(const QString& path = {});

    // Opens a library without the picker (what the picker returns); false after a message when
    // it cannot be read: what was open stays open.
    bool OpenFile(const QString& path);
    void BtnOpenClick();   // 打开: writes back, then the picker
    bool MemeryToFile();   // 保存
    void BtnDiquClick();   // 编辑地区
    void Loadalldata();

    // 编辑费率标准
    void ComdiquChange();
    void AddTreeFLSZ();
    void BtnCopyClick();
    void BtnRenameClick();
    void BtnGuifeiClick();

    // 费率预览
    void EditorChanged(const QString& name, const QString& value);
    void EditorValidated(const QString& name, const QString& value);

    // 计算公式设置
    TTreeList& TreeGsList() const;

    // Closing writes back; when that fails, asks whether to close anyway.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

public:
    QString Fpath;
    db::Connection AdoCOn;

    QLineEdit* EdtPath;
    QPushButton *BtnOpen, *BtnSave, *BtnDiqu;
    QTabWidget* Pages;
    QComboBox *Comdiqu, *ComboBox1, *ComboBox2;
    QPushButton *BtnCopy, *BtnRename, *BtnGuifei;
    QTreeView* TreeFLSZ;
    TRateGridModel* RateModel;
    TPropertyGrid* cxVerticalGrid1;
    TQfTreePanel* QfPanel;
    QTreeView* TreeGs;
    TItemTreeBinding* TreeGsBinding;
    QMenu* PopGs;
    QAction *N同级, *N子级, *N删除, *N上移, *N下移, *N升级, *N降级;

    TFeeEditors Editors;
    TQfTree QfRows;

private:
    void AddDiqu();
    void AddCanshu();
    void showEditors();
    bool m_filling = false;
};
