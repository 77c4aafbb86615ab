#include "frm_new_project.h"

#include "create_pro_database.h"
#include "message_box.h"
#include "project_files.h"
#include "project_window.h"
#include "ui/modal_runner.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
const QString kEstimateLibrary = QStringLiteral("部颁公路工程概算定额(2007)");
const QString kBudgetLibrary = QStringLiteral("部颁公路工程预算定额(2007)");
}  // namespace

const QStringList& TFrmNewProject::Types()
{
    static const QStringList types = {QStringLiteral("可行性估算"),   QStringLiteral("建议估算"),
                                      QStringLiteral("概算"),         QStringLiteral("预算"),
                                      QStringLiteral("2003清单范本"), QStringLiteral("2009清单范本")};
    return types;
}

TFrmNewProject::TFrmNewProject(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("新建项目"));
    EdtXMBH = new QLineEdit(this);
    EdtXMMC = new QLineEdit(this);
    EdtXMMC->setMinimumWidth(300);

    cxRadioGroup1 = new QGroupBox(QStringLiteral("项目类型"), this);
    TypeButtons = new QButtonGroup(this);
    auto* grid = new QGridLayout(cxRadioGroup1);
    for (int i = 0; i < Types().size(); ++i) {
        auto* b = new QRadioButton(Types()[i], cxRadioGroup1);
        TypeButtons->addButton(b, i);
        grid->addWidget(b, i / 2, i % 2);  // two columns
    }
    connect(TypeButtons, &QButtonGroup::idClicked, this, &TFrmNewProject::TypeChanged);

    comde = new QComboBox(this);
    comde->addItems({kEstimateLibrary, kBudgetLibrary});
    comde->setCurrentIndex(-1);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("编号"), EdtXMBH);
    form->addRow(QStringLiteral("名称"), EdtXMMC);
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    auto* bl = new QHBoxLayout;
    bl->addStretch();
    bl->addWidget(BtnOK);
    bl->addWidget(BtnCancel);
    auto* libRow = new QFormLayout;
    libRow->addRow(QStringLiteral("主定额"), comde);
    auto* l = new QVBoxLayout(this);
    l->addLayout(form);
    l->addWidget(cxRadioGroup1);
    l->addLayout(libRow);
    l->addLayout(bl);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmNewProject::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFrmNewProject::TypeText() const
{
    const int id = TypeButtons->checkedId();
    return id >= 0 && id < Types().size() ? Types()[id] : QString();
}

void TFrmNewProject::SetType(int index)
{
    if (QAbstractButton* b = TypeButtons->button(index))
        b->click();
}

void TFrmNewProject::TypeChanged(int index)
{
    // Estimates start on the estimate library, budgets and bills on the budget library.
    comde->setCurrentIndex(index <= 2 ? 0 : 1);
}

QString TFrmNewProject::LibraryFile() const { return comde->currentText() + QStringLiteral(".mdb"); }

QString TFrmNewProject::BookNo() const
{
    return comde->currentText() == kEstimateLibrary ? QStringLiteral("316") : QStringLiteral("318");
}

QString TFrmNewProject::ProjectPath() const { return TProjectFiles::NewProjectPath(TypeText(), EdtXMMC->text()); }

void TFrmNewProject::BtnOKClick()
{
    if (EdtXMMC->text().trimmed().isEmpty()) {
        TMessageBox::ShowMessage(QStringLiteral("请输入项目名称"));
        return;
    }
    if (TypeText().isEmpty()) {
        TMessageBox::ShowMessage(QStringLiteral("请选择项目类型"));
        return;
    }
    QString problem = TProjectFiles::NameProblem(EdtXMMC->text());
    // The sources of the seeding are checked here, so that the dialog can stay open and
    // nothing is created when one of them is missing.
    if (problem.isEmpty())
        problem = TCreateProDataBase::SeedSourcesProblem(TProjectFiles::NewProjectFeeFile(), LibraryFile());
    if (!problem.isEmpty()) {
        TMessageBox::ShowMessage(problem);
        return;
    }
    const QString path = ProjectPath();
    if (QFileInfo::exists(path)) {
        problem = TProjectFiles::OverwriteProblem(
            path, [](const QString& p) { return TFrmMainProject::FindOpen(p) != nullptr; });
        if (!problem.isEmpty()) {
            TMessageBox::ShowMessage(problem);
            return;
        }
        // The old file is replaced only once the new one is complete (TProjectFiles::CreateProject).
        if (TMessageBox::ShowYesNo(QStringLiteral("文件") + path + QStringLiteral("已经存在！是否覆盖")) != MsgResult::Yes)
            return;
    }
    accept();
}

bool TFrmNewProject::ShowForm(QString& Bh, QString& Mc, QString& XMlx, QString& Mde_no, QString& Mde_name)
{
    TFrmNewProject f;
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    Bh = f.EdtXMBH->text();
    Mc = f.EdtXMMC->text();
    XMlx = f.TypeText();
    Mde_no = f.BookNo();
    Mde_name = f.LibraryFile();
    return true;
}
