/*
 * Edits a road-fee table through AdoCon, which loadFile fills from a file and BtnSaveClick writes
 * back to Fpath. Paste and clear work on AdoCon, set Changed and redraw the tree from it, so the
 * tree is display only. Changed decides at closing whether a save is still owed.
 */
#include "frm_ylfccs.h"

#include "db/data_file.h"
#include "frm_sel_qf_file.h"
#include "message_box.h"
#include "modal_runner.h"
#include "road_fee.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFrmYLFCCS::TFrmYLFCCS(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("养路费车船税"));
    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("文件"), this));
    EdtCcylf = new QLineEdit(this);
    EdtCcylf->setObjectName("EdtCcylf");
    EdtCcylf->setReadOnly(true);
    top->addWidget(EdtCcylf, 1);
    BtnOpen = new QPushButton(QStringLiteral("打开"), this);
    BtnSave = new QPushButton(QStringLiteral("保存"), this);
    BtnPaste = new QPushButton(QStringLiteral("粘贴"), this);
    BtnClear = new QPushButton(QStringLiteral("清除"), this);
    for (QPushButton* b : {BtnOpen, BtnSave, BtnPaste, BtnClear})
        top->addWidget(b);
    lay->addLayout(top);
    TreeYLF = new QTreeWidget(this);
    TreeYLF->setObjectName("TreeYLF");
    TreeYLF->setRootIsDecorated(false);
    TreeYLF->setHeaderLabels(TRoadFee::Columns());
    TreeYLF->setColumnHidden(9, true);  // ORDER_ID
    TreeYLF->setColumnWidth(1, 200);
    TreeYLF->setMinimumSize(860, 460);
    lay->addWidget(TreeYLF);
    connect(BtnOpen, &QPushButton::clicked, this, &TFrmYLFCCS::BtnOpenClick);
    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(BtnPaste, &QPushButton::clicked, this, &TFrmYLFCCS::BtnPasteClick);
    connect(BtnClear, &QPushButton::clicked, this, &TFrmYLFCCS::BtnClearClick);
}

void TFrmYLFCCS::RefreshList()
{
    // Painting is held back while the rows are replaced, so the list is drawn once rather than row
    // by row.
    TreeYLF->setUpdatesEnabled(false);
    TreeYLF->clear();
    for (const QStringList& r : TRoadFee::Rows(AdoCon))
        new QTreeWidgetItem(TreeYLF, r);
    TreeYLF->setUpdatesEnabled(true);
}

bool TFrmYLFCCS::OpenFile(const QString& path)
{
    BtnSaveClick();
    return loadFile(path);
}

bool TFrmYLFCCS::loadFile(const QString& path)
{
    try {
        // The file is opened into a local connection first. If Open throws, AdoCon, Fpath and
        // Changed still describe the table that was loaded before.
        db::Connection mem = TRoadFee::Open(path);
        AdoCon = std::move(mem);
    } catch (const db::Error& e) {
        TMessageBox::ShowMessage(QStringLiteral("无法打开文件：") + path + QLatin1Char('\n') + db::plainText(e));
        return false;
    }
    Fpath = path;
    Changed = false;
    EdtCcylf->setText(QFileInfo(path).fileName());
    RefreshList();
    return true;
}

void TFrmYLFCCS::BtnOpenClick()
{
    // The save comes before the picker, so pending changes are written even when the user then
    // cancels the choice.
    BtnSaveClick();
    QString path;
    if (!TFrmSelQfFile::ShowForm(path, QStringLiteral("CCYLF")))
        return;
    loadFile(path);
}

bool TFrmYLFCCS::BtnSaveClick()
{
    // False means nothing was written, which includes the case of no open file. Changed is not
    // consulted, so an unmodified table is written as well; it is reset only after Save succeeds.
    if (Fpath.isEmpty() || !AdoCon.isOpen())
        return false;
    if (!TRoadFee::Save(AdoCon, Fpath))
        return false;
    Changed = false;
    return true;
}

void TFrmYLFCCS::BtnPasteClick() { PasteText(QGuiApplication::clipboard()->text()); }

void TFrmYLFCCS::PasteText(const QString& text)
{
    if (Fpath.isEmpty() || !AdoCon.isOpen()) {
        TMessageBox::ShowMessage(QStringLiteral("请先打开养路费车船税文件，再粘贴"));
        return;
    }
    // A paste that yields no rows leaves Changed as it was, so it does not by itself cause a save
    // or a question at closing.
    if (TRoadFee::PasteText(AdoCon, text) > 0)
        Changed = true;
    RefreshList();
}

void TFrmYLFCCS::BtnClearClick()
{
    if (Fpath.isEmpty() || !AdoCon.isOpen())
        return;
    if (TMessageBox::ShowYesNo(QStringLiteral("确定清除")) != MsgResult::Yes)
        return;
    TRoadFee::Clear(AdoCon);
    Changed = true;
    RefreshList();
}

void TFrmYLFCCS::done(int r)
{
    // The order of the tests matters: with Changed false nothing is saved or asked, a successful
    // save closes silently, and only a failed save brings up the question. Any answer but Yes
    // returns before the base class is called, which keeps the window open.
    if (Changed && !BtnSaveClick() &&
        TMessageBox::ShowYesNo(QStringLiteral("修改未能保存到文件，关闭将丢失粘贴或清除的数据，是否仍然关闭？")) != MsgResult::Yes)
        return;
    TFormDBBase::done(r);
}

void TFrmYLFCCS::ShowForm()
{
    TFrmYLFCCS f;
    ModalRunner::exec(&f);
    f.BtnSaveClick();  // closing saves the open file (done() has, unless the window was not closed by the user)
}
