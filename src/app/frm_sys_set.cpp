#include "frm_sys_set.h"

#include "sys_settings.h"
#include "ui/modal_runner.h"

#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

std::function<QColor(QWidget*, const QColor&)> TFrmSysSet::chooseColor = [](QWidget* parent, const QColor& c) {
    return QColorDialog::getColor(c, parent);
};

namespace {
QComboBox* combo(QWidget* parent, const QStringList& items, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromUtf8(name));
    c->addItems(items);
    c->setEditable(false);  // only the items of the list
    return c;
}

void selectText(QComboBox* c, const QString& text) { c->setCurrentIndex(c->findText(text)); }
}  // namespace

TFrmSysSet::TFrmSysSet(QWidget* parent) : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("系统设置"));
    PageControl1 = new QTabWidget(this);

    // 参数设置
    auto* page1 = new QWidget;
    auto* group = new QGroupBox(QStringLiteral("系统设置"), page1);
    auto* fl = new QFormLayout(group);
    ComBakTime = combo(group, TSysSetData::BakTimeItems, "ComBakTime");
    ComDay = combo(group, TSysSetData::DayItems, "ComDay");
    com实时计算 = combo(group, TSysSetData::YesNoItems, "com实时计算");
    ComDemetoItem = combo(group, TSysSetData::YesNoItems, "ComDemetoItem");
    ComExpExcel = combo(group, TSysSetData::YesNoItems, "ComExpExcel");
    ComItemRow = combo(group, TSysSetData::YesNoItems, "ComItemRow");
    auto withUnit = [group](QComboBox* c, const QString& unit) {
        auto* w = new QWidget(group);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(c);
        l->addWidget(new QLabel(unit, w));
        l->addStretch();
        return w;
    };
    fl->addRow(QStringLiteral("自动备份的时间"), withUnit(ComBakTime, QStringLiteral("分钟")));
    fl->addRow(QStringLiteral("自动删除"), withUnit(ComDay, QStringLiteral("天前备份记录")));
    fl->addRow(QStringLiteral("启动实时计算"), com实时计算);
    fl->addRow(QStringLiteral("定额挨着清单摆放"), ComDemetoItem);
    fl->addRow(QStringLiteral("导出到excel合并"), ComExpExcel);
    fl->addRow(QStringLiteral("清单显示行号"), ComItemRow);
    auto* l1 = new QVBoxLayout(page1);
    l1->addWidget(group);
    l1->addStretch();
    PageControl1->addTab(page1, QStringLiteral("参数设置"));

    MemoDW = new QPlainTextEdit;
    PageControl1->addTab(MemoDW, QStringLiteral("待选单位设置"));
    MemoZF = new QPlainTextEdit;
    PageControl1->addTab(MemoZF, QStringLiteral("特殊字符设置"));

    auto* page4 = new QWidget;
    auto* fl4 = new QFormLayout(page4);
    const QStringList captions = {QStringLiteral("第一级分部"), QStringLiteral("第二级分部"), QStringLiteral("第三级分部"),
                                  QStringLiteral("清单颜色"),   QStringLiteral("定额颜色"),   QStringLiteral("定额字体颜色")};
    for (int i = 0; i < 6; ++i) {
        auto* lbl = new QLabel(page4);
        lbl->setObjectName(QStringLiteral("Edt") + TSysSetData::ColorColumns[i]);
        lbl->setAutoFillBackground(true);
        lbl->setFrameShape(QFrame::Box);
        lbl->setMinimumSize(120, 20);
        lbl->setCursor(Qt::PointingHandCursor);
        lbl->installEventFilter(this);
        ColorFields[size_t(i)] = lbl;
        fl4->addRow(captions[i], lbl);
    }
    PageControl1->addTab(page4, QStringLiteral("清单颜色设置"));

    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    auto* bl = new QHBoxLayout;
    bl->addStretch();
    bl->addWidget(BtnOK);
    bl->addWidget(BtnCancel);
    auto* l = new QVBoxLayout(this);
    l->addWidget(PageControl1);
    l->addLayout(bl);
    setMinimumSize(460, 360);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmSysSet::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmSysSet::SetColor(int index, int stored)
{
    FColors[size_t(index)] = stored;
    QLabel* lbl = ColorFields[size_t(index)];
    QPalette p = lbl->palette();
    p.setColor(QPalette::Window, QColor::fromRgb(StoredColorToRgb(stored)));
    lbl->setPalette(p);
}

void TFrmSysSet::ColorFieldClick(int index)
{
    const QColor chosen = chooseColor(this, QColor::fromRgb(StoredColorToRgb(FColors[size_t(index)])));
    if (chosen.isValid())
        SetColor(index, RgbToStoredColor(chosen.rgb() & 0xFFFFFF));
}

bool TFrmSysSet::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease)
        for (int i = 0; i < 6; ++i)
            if (o == ColorFields[size_t(i)]) {
                ColorFieldClick(i);
                return true;
            }
    return TFormDBBase::eventFilter(o, e);
}

void TFrmSysSet::Loadsysset()
{
    const TSysSetValues v = TSysSetData::Load();
    for (int i = 0; i < 6; ++i)
        SetColor(i, v.colors[size_t(i)]);
    selectText(ComBakTime, v.baktime);
    selectText(com实时计算, v.实时计算);
    selectText(ComDemetoItem, v.定额UP);
    selectText(ComDay, v.删除备份天数);
    selectText(ComExpExcel, v.导出excel合并);
    selectText(ComItemRow, v.清单行号);
    MemoDW->setPlainText(v.units);
    MemoZF->setPlainText(v.chars);
}

bool TFrmSysSet::SaveSysSet()
{
    TSysSetValues v;
    v.baktime = ComBakTime->currentText();
    v.实时计算 = com实时计算->currentText();
    v.定额UP = ComDemetoItem->currentText();
    v.删除备份天数 = ComDay->currentText();
    v.导出excel合并 = ComExpExcel->currentText();
    v.清单行号 = ComItemRow->currentText();
    v.colors = FColors;
    v.units = MemoDW->toPlainText();
    v.chars = MemoZF->toPlainText();
    return TSysSetData::Save(v);
}

void TFrmSysSet::BtnOKClick()
{
    // A failed write was shown; the window stays open so nothing typed is lost.
    if (SaveSysSet())
        accept();
}

bool TFrmSysSet::ShowForm()
{
    TFrmSysSet f;
    f.Loadsysset();
    f.PageControl1->setCurrentIndex(0);
    return ModalRunner::exec(&f) == QDialog::Accepted;
}
