#include "frm_de_hs_cs.h"

#include "app_paths.h"
#include "cell_tree_view.h"
#include "item_tree_binding.h"
#include "message_box.h"
#include "modal_runner.h"
#include "numfmt.h"
#include "public_var.h"
#include "tree_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using dehs::TDeHsMode;
using dehs::TDeHsRow;

namespace {

const QString kIniSection = QStringLiteral("sysset");
const QString kIniMerge = QStringLiteral("合并增减定额人材机");
constexpr int kRow = 22;

}  // namespace

bool Num_check(QLineEdit* edit, QKeyEvent* key, bool zhensuOnly, bool zhengzhensu)
{
    if (key->modifiers() & Qt::ControlModifier) {
        if (key->key() == Qt::Key_V)
            return !dehs::Num_checkPaste(QGuiApplication::clipboard()->text());
        return false;
    }
    const QString t = key->text();
    // Keys without a character (arrows, Delete) and control characters (Enter, Tab, Escape)
    // keep their usual meaning; backspace is a character the filter lets through.
    if (t.size() != 1 || (t[0].unicode() < 0x20 && t[0] != QLatin1Char('\b')) || t[0].unicode() == 0x7f)
        return false;
    return !dehs::Num_check(edit->text(), edit->cursorPosition(), t[0], zhensuOnly, zhengzhensu);
}

TFrmDeHsCs::TFrmDeHsCs(AryPSTA_DH_A& list, QWidget* parent) : TFormDBBase(parent)
{
    // No border icons: the quota is applied whichever way the dialog ends, so it is ended by
    // its own buttons (or Esc).
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    buildCommon(list, TDeHsMode::Apply);
    ChkHebing->setChecked(TPublicVar::ReadNuvexIniFile(kIniSection, kIniMerge) == QLatin1String("Y"));
}

TFrmDeHsCs::TFrmDeHsCs(AryPSTA_DH_A& list, double RGxs, double ClXs, double JXxs, double DWXS,
                       const QString& 合并增运, db::Connection& adocon, const QString& item_code, const QString& id,
                       QWidget* parent)
    : TFormDBBase(parent)
{
    buildCommon(list, TDeHsMode::Edit);
    ChkHebing->setChecked(合并增运 == QLatin1String("Y"));
    EdtRg->setText(numfmt::FloatToText(RGxs));
    EdtCl->setText(numfmt::FloatToText(ClXs));
    EdtJx->setText(numfmt::FloatToText(JXxs));
    ComboBox1->setCurrentIndex(dehs::TDeHsAnswers::UnitMultipleIndex(DWXS));
    buildRatioGrid(adocon, item_code, id);
}

TFrmDeHsCs::~TFrmDeHsCs() = default;

void TFrmDeHsCs::buildCommon(AryPSTA_DH_A& list, TDeHsMode mode)
{
    setWindowTitle(QStringLiteral("请设置定额换算参数"));
    setObjectName(QStringLiteral("FrmDeHsCs"));
    m_answers = std::make_unique<dehs::TDeHsAnswers>(list, mode);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    if (mode == TDeHsMode::Edit) {
        auto* top = new QWidget(this);
        auto* h = new QHBoxLayout(top);
        auto factor = [&](const QString& caption, const QString& name) {
            h->addWidget(new QLabel(caption, top));
            auto* e = new QLineEdit(top);
            e->setObjectName(name);
            e->setAlignment(Qt::AlignRight);
            e->setFixedWidth(110);
            watchNumeric(e);
            h->addWidget(e);
            return e;
        };
        EdtRg = factor(QStringLiteral("人工"), QStringLiteral("EdtRg"));
        EdtCl = factor(QStringLiteral("材料"), QStringLiteral("EdtCl"));
        EdtJx = factor(QStringLiteral("机械"), QStringLiteral("EdtJx"));
        auto* lbl = new QLabel(QStringLiteral("单位倍数"), top);
        ComboBox1 = new QComboBox(top);
        ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
        ComboBox1->addItems(dehs::TDeHsAnswers::UnitMultiples());
        h->addWidget(lbl);
        h->addWidget(ComboBox1);
        lbl->hide();
        ComboBox1->hide();
        h->addStretch();
        lay->addWidget(top);
    }

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(false);
    m_box = new QWidget;
    ScrollBox1->setWidget(m_box);
    lay->addWidget(ScrollBox1, 1);

    Panel2 = new QWidget(this);
    Panel2->setFixedHeight(38);
    auto* bottom = new QHBoxLayout(Panel2);
    ChkHebing = new QCheckBox(QStringLiteral("合并增减定额人材机"), Panel2);
    BtnOk = new QPushButton(QStringLiteral("确定"), Panel2);
    BtnCancle = new QPushButton(QStringLiteral("取消"), Panel2);
    BtnOk->setAutoDefault(false);
    BtnCancle->setAutoDefault(false);
    bottom->addWidget(ChkHebing);
    bottom->addStretch();
    bottom->addWidget(BtnOk);
    bottom->addWidget(BtnCancle);
    lay->addWidget(Panel2);
    connect(BtnOk, &QPushButton::clicked, this, &TFrmDeHsCs::BtnOkClick);
    connect(BtnCancle, &QPushButton::clicked, this, &QDialog::reject);

    buildRows();
    if (m_answers->rows().empty()) {
        // Nothing to choose: a line that says so instead of an empty scroll box.
        ScrollBox1->hide();
        auto* none = new QLabel(QStringLiteral("该定额没有可选的换算项目"), this);
        none->setObjectName(QStringLiteral("LblNoConversion"));
        none->setContentsMargins(12, 12, 12, 12);
        lay->insertWidget(lay->indexOf(ScrollBox1), none);
    }
    resize(m_answers->windowSize());
}

void TFrmDeHsCs::buildRows()
{
    const auto& rows = m_answers->rows();
    m_valueEdits.assign(rows.size(), nullptr);
    m_checks.assign(rows.size(), {});
    m_groups.assign(rows.size(), nullptr);
    m_helps.assign(rows.size(), nullptr);
    m_valueCaptionWidth = 0;
    for (const TDeHsRow& r : rows)
        if (r.kind == TDeHsRow::Value)
            m_valueCaptionWidth = std::max(m_valueCaptionWidth, fontMetrics().horizontalAdvance(r.caption) + 4);
    for (int i = 0; i < int(rows.size()); ++i) {
        switch (rows[size_t(i)].kind) {
        case TDeHsRow::CheckA:
            placeCheckA(i);
            break;
        case TDeHsRow::GroupA:
            placeGroupA(i);
            break;
        case TDeHsRow::GroupB:
            placeGroupB(i);
            break;
        case TDeHsRow::Value:
            placeValue(i);
            break;
        }
    }
    m_box->resize(std::max(m_right + 10, 100), Ftop + 10);
}

void TFrmDeHsCs::placeHelp(int row, int top)
{
    const QString& help = m_answers->rows()[size_t(row)].help;
    if (help.isEmpty())
        return;
    auto* b = new QToolButton(m_box);
    b->setAutoRaise(true);
    b->setGeometry(Fleft - 25, top, 17, 17);
    b->setToolTip(help);
    // A help button, not a bare "?" that reads as a stray character before the item.
    const QString glyph = AppPaths::path(QStringLiteral("jpg/help.bmp"));
    b->setIcon(QFile::exists(glyph) ? QIcon(glyph) : style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    b->setIconSize(QSize(15, 15));
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QToolButton::clicked, this, [help] { TMessageBox::ShowMessage(help); });
    m_helps[size_t(row)] = b;
}

void TFrmDeHsCs::placeCheckA(int row)
{
    const TDeHsRow& r = m_answers->rows()[size_t(row)];
    placeHelp(row, Ftop);
    auto* c = new QCheckBox(r.caption, m_box);
    c->setGeometry(Fleft, Ftop, std::max(8 * int(r.caption.size()), 560), 17);
    m_right = std::max(m_right, c->geometry().right());
    m_checks[size_t(row)] = {c};
    connect(c, &QCheckBox::clicked, this, [this, row](bool on) {
        m_answers->setTicked(row, 0, on);
        syncChecks(row);
    });
    syncChecks(row);
    Ftop += kRow;
}

void TFrmDeHsCs::placeGroupA(int row)
{
    const TDeHsRow& r = m_answers->rows()[size_t(row)];
    const int members = int(r.records.size());
    auto* g = new QGroupBox(r.caption, m_box);
    int width = m_answers->mode() == TDeHsMode::Apply ? 565 : 563;
    const int height = kRow * members + 38;
    placeHelp(row, Ftop + 5);
    std::vector<QCheckBox*> boxes;
    // The boxes go below the title by the style's measure: placed by hand the first one sat
    // under the title and was cut.
    auto* gl = new QVBoxLayout(g);
    gl->setSpacing(kRow - 17);
    for (int k = 0; k < members; ++k) {
        const QString& name = m_answers->record(r.records[size_t(k)]).HS_NAME;
        auto* c = new QCheckBox(name, g);
        gl->addWidget(c);
        width = std::max(width, c->sizeHint().width() + 30);
        boxes.push_back(c);
        connect(c, &QCheckBox::clicked, this, [this, row, k](bool on) {
            m_answers->setTicked(row, k, on);
            syncChecks(row);
        });
    }
    width = std::max(width, 600);
    g->setGeometry(Fleft, Ftop, width, std::max(height, g->sizeHint().height()));
    m_right = std::max(m_right, g->geometry().right());
    m_groups[size_t(row)] = g;
    m_checks[size_t(row)] = std::move(boxes);
    syncChecks(row);
    Ftop += g->height() + 10;
}

void TFrmDeHsCs::placeGroupB(int row)
{
    const TDeHsRow& r = m_answers->rows()[size_t(row)];
    const TSTA_DH_A& rec = m_answers->record(r.record());
    const int alternatives = int(rec.RCJlist.size());
    auto* g = new QGroupBox(r.caption, m_box);
    // The first box sits below the title as the A group's do (the title takes the box's top edge).
    const int height = kRow * alternatives + 32;
    placeHelp(row, Ftop + 5);
    std::vector<QCheckBox*> boxes;
    auto* gl = new QVBoxLayout(g);
    gl->setSpacing(kRow - 17);
    for (int j = 0; j < alternatives; ++j) {
        auto* c = new QCheckBox(rec.RCJlist[size_t(j)].ITEM_NAME, g);
        gl->addWidget(c);
        c->setToolTip(m_answers->alternativeHint(row, j));
        boxes.push_back(c);
        connect(c, &QCheckBox::clicked, this, [this, row, j](bool on) {
            m_answers->clickAlternative(row, j, on);
            syncChecks(row);
        });
    }
    g->setGeometry(Fleft, Ftop, 600, std::max(height, g->sizeHint().height()));
    m_right = std::max(m_right, g->geometry().right());
    m_groups[size_t(row)] = g;
    m_checks[size_t(row)] = std::move(boxes);
    syncChecks(row);
    Ftop += g->height() + 10;
}

void TFrmDeHsCs::placeValue(int row)
{
    const TDeHsRow& r = m_answers->rows()[size_t(row)];
    placeHelp(row, Ftop);
    auto* l = new QLabel(r.caption, m_box);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setGeometry(Fleft, Ftop - 3, m_valueCaptionWidth, 20);
    // The value edits stand in one column after the widest caption, level with their captions.
    auto* e = new QLineEdit(m_box);
    e->setAlignment(Qt::AlignRight);
    e->setGeometry(Fleft + m_valueCaptionWidth + 5, Ftop - 3, 120, 20);
    e->setText(m_answers->startText(row));
    m_right = std::max(m_right, e->geometry().right());
    m_valueEdits[size_t(row)] = e;
    m_rowOfEdit.insert(e, row);
    m_stored.insert(e, e->text());
    watchNumeric(e);
    Ftop += kRow;
}

void TFrmDeHsCs::syncChecks(int row)
{
    const TDeHsRow& r = m_answers->rows()[size_t(row)];
    const auto& boxes = m_checks[size_t(row)];
    for (int k = 0; k < int(boxes.size()); ++k) {
        const QSignalBlocker block(boxes[size_t(k)]);
        boxes[size_t(k)]->setChecked(r.kind == TDeHsRow::GroupB ? m_answers->alternativeTicked(row, k)
                                                                 : m_answers->ticked(row, k));
    }
}

void TFrmDeHsCs::watchNumeric(QLineEdit* edit) { edit->installEventFilter(this); }

void TFrmDeHsCs::leaveEdit(QLineEdit* edit)
{
    auto it = m_rowOfEdit.constFind(edit);
    if (it == m_rowOfEdit.constEnd())
        return;
    // An edit left unchanged stores nothing: a value row the user only passed through keeps the
    // record's answer (the transport edit of a stored row starts empty).
    if (edit->text() == m_stored.value(edit))
        return;
    const dehs::TDeHsLeave left = m_answers->leave(it.value(), edit->text());
    // The edit shows what was stored before the message opens: the message takes the focus, and
    // leaving the edit again must find nothing new to store.
    m_stored[edit] = left.text;
    if (left.text != edit->text())
        edit->setText(left.text);
    if (!left.message.isEmpty())
        TMessageBox::ShowMessage(left.message);
    if (left.refused)
        QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
}

bool TFrmDeHsCs::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit) {
        if (event->type() == QEvent::KeyPress) {
            if (Num_check(edit, static_cast<QKeyEvent*>(event), false, false))
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            // Switching to another window (or a message box) is not leaving the edit.
            const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
            if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason)
                leaveEdit(edit);
        }
    }
    return TFormDBBase::eventFilter(watched, event);
}

void TFrmDeHsCs::keyPressEvent(QKeyEvent* e)
{
    // Enter anywhere in the window confirms.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        BtnOkClick();
        return;
    }
    TFormDBBase::keyPressEvent(e);
}

void TFrmDeHsCs::showEvent(QShowEvent* e)
{
    // The size comes from the list of conversions (the scroll box scrolls the rest), not from
    // the layout's wish.
    if (m_answers->rows().empty()) {
        const QSize hint = sizeHint();
        setFixedSize(std::max(hint.width(), 420), hint.height());
    } else {
        setFixedSize(m_answers->windowSize());
    }
    if (!parentWidget())
        if (QScreen* s = QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(e);
}

void TFrmDeHsCs::BtnOkClick()
{
    // The edit being typed in stores its value (and runs its range check) before the window
    // closes; only that edit can hold text not yet stored.
    for (QLineEdit* e : m_valueEdits)
        if (e)
            leaveEdit(e);
    if (TreeDeWDT)
        TreeDeWDT->list().postEditor();
    BtnOk->setFocus();
    accept();
}

void TFrmDeHsCs::buildRatioGrid(db::Connection& adocon, const QString& item_code, const QString& id)
{
    auto list = std::make_unique<TTreeList>(
        QStringLiteral("TreeDeWDT"),
        QStringList{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("定额配合比"),
                    QStringLiteral("调整后配合比"), QStringLiteral("ITEM_CODE"), QStringLiteral("ID"),
                    QStringLiteral("DE_NO"), QStringLiteral("XIAO_CODE"), QStringLiteral("XIAO_TYPE"),
                    QStringLiteral("KEY_CODE")});
    for (const char* hidden : {"ITEM_CODE", "ID", "DE_NO", "XIAO_CODE", "XIAO_TYPE", "KEY_CODE"})
        list->setColumnVisible(QString::fromLatin1(hidden), false);
    auto* view = new TCellTreeView(this);
    view->setObjectName(QStringLiteral("TreeDeWDT"));
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSortingEnabled(false);
    view->setEditTriggers(QAbstractItemView::AllEditTriggers);
    TreeDeWDT = new TItemTreeBinding(view, std::move(list));
    TreeDeWDT->model()->setNumberColumn(QStringLiteral("定额配合比"));
    TreeDeWDT->model()->setNumberColumn(QStringLiteral("调整后配合比"));
    TreeDeWDT->model()->setEditableColumns({QStringLiteral("调整后配合比")});

    m_ratios = dehs::LoadRatios(adocon, item_code, id);
    m_shownRatios.clear();
    for (const dehs::TDeHsRatio& r : m_ratios)
        m_shownRatios.push_back(r.调整后配合比);
    TTreeList& l = TreeDeWDT->list();
    l.beginUpdate();
    for (const dehs::TDeHsRatio& r : m_ratios) {
        TTreeNode* n = l.add();
        n->setText(QStringLiteral("编号"), r.编号);
        n->setText(QStringLiteral("名称"), r.名称);
        n->setText(QStringLiteral("定额配合比"), numfmt::FloatToText(r.定额配合比));
        n->setText(QStringLiteral("调整后配合比"), numfmt::FloatToText(r.调整后配合比));
        n->setText(QStringLiteral("ITEM_CODE"), r.ITEM_CODE);
        n->setText(QStringLiteral("ID"), r.ID);
        n->setText(QStringLiteral("DE_NO"), r.DE_NO);
        n->setText(QStringLiteral("XIAO_CODE"), r.XIAO_CODE);
        n->setText(QStringLiteral("XIAO_TYPE"), r.XIAO_TYPE);
        n->setText(QStringLiteral("KEY_CODE"), r.KEY_CODE);
    }
    l.endUpdate();
    view->setMaximumHeight(160);
    view->setVisible(!m_ratios.empty());
    // Docked under the run-time controls, above the buttons.
    static_cast<QVBoxLayout*>(layout())->insertWidget(2, view);
    connect(TreeDeWDT->model(), &TItemTreeModel::cellEdited, this, &TFrmDeHsCs::ratioEdited);
}

void TFrmDeHsCs::ratioEdited(TTreeNode* node, int column)
{
    TTreeList& l = TreeDeWDT->list();
    if (column != l.col(QStringLiteral("调整后配合比")))
        return;
    TreeDeWDTHasChange = true;
    const auto& rows = l.rows();
    std::vector<double> ratios;
    int edited = -1;
    for (int i = 0; i < int(rows.size()); ++i) {
        ratios.push_back(TPublicVar::StrToFloat(rows[size_t(i)]->text(column)));
        if (rows[size_t(i)] == node)
            edited = i;
    }
    if (!dehs::BalanceRatios(ratios, edited)) {
        // The edit is taken back: the grid keeps the ratios it showed.
        TMessageBox::ShowMessage(QStringLiteral("配合比不能为负数：调整后的配合比之和须为100，其余材料的配合比不足以平衡此项修改。"));
        if (ratios.size() == m_shownRatios.size())
            ratios = m_shownRatios;
    }
    m_shownRatios = ratios;
    for (int i = 0; i < int(rows.size()); ++i) {
        const QString text = numfmt::FloatToText(ratios[size_t(i)]);
        if (rows[size_t(i)]->text(column) != text)
            rows[size_t(i)]->setText(column, text);
    }
    TreeDeWDTHasChange = false;
}

bool TFrmDeHsCs::saveRatios(db::Connection& adocon)
{
    if (!TreeDeWDT || m_ratios.empty())
        return true;
    const auto& rows = TreeDeWDT->list().rows();
    for (size_t i = 0; i < rows.size() && i < m_ratios.size(); ++i)
        m_ratios[i].调整后配合比 = TPublicVar::StrToFloat(rows[i]->text(QStringLiteral("调整后配合比")));
    return dehs::SaveRatios(adocon, m_ratios);
}

QLineEdit* TFrmDeHsCs::valueEdit(int row) const
{
    return row >= 0 && row < int(m_valueEdits.size()) ? m_valueEdits[size_t(row)] : nullptr;
}

QCheckBox* TFrmDeHsCs::checkBox(int row, int member) const
{
    if (row < 0 || row >= int(m_checks.size()) || member < 0 || member >= int(m_checks[size_t(row)].size()))
        return nullptr;
    return m_checks[size_t(row)][size_t(member)];
}

QGroupBox* TFrmDeHsCs::groupBox(int row) const
{
    return row >= 0 && row < int(m_groups.size()) ? m_groups[size_t(row)] : nullptr;
}

QToolButton* TFrmDeHsCs::helpButton(int row) const
{
    return row >= 0 && row < int(m_helps.size()) ? m_helps[size_t(row)] : nullptr;
}

bool TFrmDeHsCs::ShowForm(AryPSTA_DH_A& AryPDe_HS, bool& hebingzengyun)
{
    TFrmDeHsCs f(AryPDe_HS);
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    const bool merge = f.ChkHebing->isChecked();
    const QString value = merge ? QStringLiteral("Y") : QStringLiteral("N");
    // The choice stands in the settings as it was: the file is not written (and made durable)
    // again under every applied quota.
    QString error;
    if (TPublicVar::ReadNuvexIniFile(kIniSection, kIniMerge) != value &&
        !TPublicVar::WriteNuvexIniFile(kIniSection, kIniMerge, value, &error))
        TMessageBox::ShowMessage(QStringLiteral("保存设置失败：") + error);
    hebingzengyun = merge;
    return true;
}

bool TFrmDeHsCs::ShowForm(AryPSTA_DH_A& AryPDe_HS, double& RGxs, double& ClXs, double& JXxs, double& DWXS,
                          QString& 合并增运, db::Connection& adocon, const QString& item_code, const QString& id)
{
    TFrmDeHsCs f(AryPDe_HS, RGxs, ClXs, JXxs, DWXS, 合并增运, adocon, item_code, id);
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    RGxs = dehs::TDeHsAnswers::FactorAnswer(f.EdtRg->text());
    ClXs = dehs::TDeHsAnswers::FactorAnswer(f.EdtCl->text());
    JXxs = dehs::TDeHsAnswers::FactorAnswer(f.EdtJx->text());
    DWXS = dehs::TDeHsAnswers::UnitMultipleAnswer(f.ComboBox1->currentIndex(), DWXS);
    合并增运 = f.ChkHebing->isChecked() ? QStringLiteral("Y") : QStringLiteral("N");
    f.saveRatios(adocon);
    return true;
}
