// Applying library quotas in an opened project window (offscreen): the "定" page's
// double-click, the quota-number box, a number typed over a quota row's 编号, and the bottom
// page "定额人材机" with its toolbar. The conversion dialog and the pickers are scripted.

#include "db/database.h"
#include "dehs_hooks.h"
#include "item_tree_binding.h"
#include "item_tree_model.h"
#include "item_trees.h"
#include "load_de_and_qd.h"
#include "main_item.h"
#include "nav_de_page.h"
#include "page_bills.h"
#include "page_de_rcj.h"
#include "project_window.h"
#include "projectwin_fixture.h"
#include "public_var.h"
#include "quota_apply.h"
#include "test_support.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPixmapCache>

#include <QToolButton>
#include <QHeaderView>
#include <QTreeView>
#include <QTabBar>
#include <QTabWidget>

#include <map>

namespace {

const QString kBook = QStringLiteral("部颁公路工程预算定额(2007).mdb");

class QuotaApplyWindowTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        SetFrmMainLink(&frame);
        path = programDir() + QStringLiteral("/工程文件/预算/桥'A.NGL");
        {
            db::Connection c = createEmptyProject(path);
            QString err;
            ASSERT_TRUE(TCreateProDataBase::InitData(c, QStringLiteral("部颁费率文件(2007)"), QStringLiteral("预算"), kBook,
                                                     QStringLiteral("318"), QStringLiteral("桥'A"), QStringLiteral("T"),
                                                     &err))
                << err.toStdString();
        }
        w.reset(TFrmMainProject::OpenProject(path, QStringLiteral("桥'A"), QStringLiteral("预算")));
        ASSERT_TRUE(w) << messages().texts().join('|').toStdString();
        w->PageMain->setCurrentWidget(w->Tabzaojiashu);
        TTreeList& m = mitem();
        m.setFocused(m.top(0));
        bill = TMainItem::AddChildNode(w->AdoCOn, m, w->curproject_code, true);
        ASSERT_TRUE(bill);
        bill->setText("单位", "m3");
        bill->setText("工程量", "100");
        TMainItem::SaveMainitemNode(w->AdoCOn, m, bill);
        m.setFocused(bill);
        hooks = std::make_unique<dehs::TScopedHooks>(dehs::THooks{});
        messages().clear();
    }
    void TearDown() override
    {
        hooks.reset();
        w.reset();
        TMainItem::RcjPickers() = {};
        SetFrmMainLink(nullptr);
        TarvoTest::TearDown();
    }
    TTreeList& mitem() { return w->pageBills()->mitem(); }
    TQuotaApply& qa() { return *w->quotaApply(); }
    TTreeList& rcj() { return qa().page()->rcj(); }
    // A browser node for a library item.
    TTreeNode* node(const QString& deCode, const QString& kind = {})
    {
        if (!browser)
            browser = TloadDeAndQD::MakeTreeDe();
        TTreeNode* n = browser->add();
        n->setText("DE_NO", "318");
        n->setText("ZJ_CODE",
                   kind.isEmpty() ? db::toText(w->AdoDecon.scalar("select zj_code from STA_D_ITEM where de_code=?", {deCode}))
                                  : QStringLiteral("0"));
        n->setText("DE_CODE", deCode);
        n->setText("cxTreeListIsJX", kind);
        return n;
    }
    std::vector<TTreeNode*> quotaRows()
    {
        std::vector<TTreeNode*> out;
        for (int i = 0; i < bill->childCount(); ++i)
            out.push_back(bill->child(i));
        return out;
    }
    double cellNumber(TTreeNode* n, const char* c) { return TPublicVar::StrToFloat(n->text(QString::fromUtf8(c))); }

    StatusFrame frame;
    QString path;
    std::unique_ptr<TFrmMainProject> w;
    std::unique_ptr<dehs::TScopedHooks> hooks;
    std::unique_ptr<TTreeList> browser;
    TTreeNode* bill = nullptr;
};

}  // namespace

TEST_F(QuotaApplyWindowTest, DoubleClickAppliesWithTheAnswersAndTotalsRollUp)
{
    int asked = 0;
    dehs::Hooks().applyDialog = [&](AryPSTA_DH_A& list, bool& hb) {
        ++asked;
        list[0].c_Lr = 2.5;
        hb = false;
        return true;
    };
    ASSERT_TRUE(w->AdoDecon.isOpen());
    w->pageBills()->Tab定->onApplyDeNode(*browser, node("1-1-11-1"));
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(quotaRows().size(), 1u);
    TTreeNode* q = quotaRows()[0];
    EXPECT_EQ(q->text("编号"), "1-1-11-1+1-1-11-2*3");
    EXPECT_FALSE(q->text("名称").isEmpty());
    EXPECT_GT(cellNumber(q, "综合单价"), 0);
    EXPECT_GT(cellNumber(q, "合价"), 0);
    EXPECT_GT(cellNumber(bill, "合价"), 0);
    EXPECT_GT(cellNumber(mitem().top(0), "合价"), 0);
    EXPECT_EQ(mitem().focused(), q);
    // The lines are listed; the separate increment line is drawn as changed.
    ASSERT_EQ(rcj().count(), 2);
    unsigned bg = 0, fg = 0;
    int changed = 0;
    for (TTreeNode* n : rcj().rows())
        changed += TPageDeRcj::CellColours(n, "调整结果", &bg, &fg) ? 1 : 0;
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(bg, 0xFF8080u);

    // Preconditions: a chapter node, another page, no focused row: nothing.
    TTreeNode* chapter = node("1-1-1-1");
    chapter->setText("DE_CODE", "");
    w->pageBills()->Tab定->onApplyDeNode(*browser, chapter);
    w->PageMain->setCurrentWidget(w->TabSheet3);
    w->pageBills()->Tab定->onApplyDeNode(*browser, node("1-1-1-1"));
    w->PageMain->setCurrentWidget(w->Tabzaojiashu);
    mitem().setFocused(nullptr);
    w->pageBills()->Tab定->onApplyDeNode(*browser, node("1-1-1-1"));
    EXPECT_EQ(quotaRows().size(), 1u);

    // A machine applied as a quota; the fee class is asked (the machine has none).
    int feeAsked = 0;
    dehs::Hooks().feeClassDialog = [&](db::Connection&, QString& no, QString& name) {
        ++feeAsked;
        no = "2", name = QStringLiteral("机械土方");
        return true;
    };
    mitem().setFocused(bill);
    w->pageBills()->Tab定->onApplyDeNode(*browser, node("1003", "JX"));
    EXPECT_EQ(feeAsked, 1);
    ASSERT_EQ(quotaRows().size(), 2u);
    EXPECT_EQ(quotaRows()[1]->text("取费类别"), QStringLiteral("机械土方"));
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('|').toStdString();
}

// Quotas applied one after another from the library in a shown window: each time the view's
// current row is the new quota, and every row the view shows holds the order numbers a tree read
// afresh from the stored rows shows, in the same order.
TEST_F(QuotaApplyWindowTest, SuccessiveDoubleClicksShowTheNewRowAndTheStoredNumbers)
{
    dehs::Hooks().applyDialog = [](AryPSTA_DH_A&, bool& hb) { return hb = false, true; };
    w->resize(1280, 800);
    w->show();
    QApplication::processEvents();
    QTreeView* view = w->pageBills()->TreeMitem;
    TItemTreeModel* model = w->pageBills()->TreeMitemBinding->model();
    auto shown = [&](TTreeList& t, TItemTreeModel* m) {
        QStringList out;
        for (TTreeNode* n : t.rows()) {
            QStringList cells;
            for (const char* c : {"类别", "ITEM_CODE", "ID", "LEVE", "ORDER_ID"})
                cells << (m ? m->data(m->indexOf(n, t.col(c))).toString() : n->text(c));
            out << cells.join('|');
        }
        return out;
    };
    for (const char* code : {"1-1-1-1", "1-1-11-1", "4-1-1-1"}) {
        SCOPED_TRACE(code);
        const size_t before = quotaRows().size();
        TTreeNode* library = node(code);
        w->pageBills()->Tab定->onApplyDeNode(*browser, library);
        QApplication::processEvents();
        ASSERT_EQ(quotaRows().size(), before + 1);
        TTreeNode* added = quotaRows().back();
        EXPECT_EQ(mitem().focused(), added);
        EXPECT_EQ(model->nodeOf(view->currentIndex()), added);
        auto fresh = ItemTrees::MakeTreeMitem();
        TMainItem::AddMainItem(w->AdoCOn, w->curproject_code, *fresh, true);
        EXPECT_EQ(shown(mitem(), model), shown(*fresh, nullptr));
        // The cells kept as pictures show what cells drawn afresh show.
        const QImage painted = view->viewport()->grab().toImage();
        QPixmapCache::clear();
        EXPECT_TRUE(painted == view->viewport()->grab().toImage());
    }
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('|').toStdString();

    // The saved file numbers every bill by its depth and depth-first place, every quota by its
    // place under its bill, as a file saved after a renumbering of every insert did.
    ASSERT_TRUE(w->SaveAllData());
    db::Connection file = db::Connection::open(w->Fdbname, db::OpenMode::ReadOnly);
    auto saved = ItemTrees::MakeTreeMitem();
    TMainItem::AddMainItem(file, w->curproject_code, *saved, true);
    int place = 0;
    QStringList wrong;
    for (TTreeNode* n : saved->rows()) {
        ++place;
        int depth = 1;
        for (TTreeNode* p = n->parent(); p; p = p->parent())
            ++depth;
        const bool bill = n->text(QStringLiteral("类别")) == ItemTrees::K清;
        const QString want = bill ? QStringLiteral("%1/%2").arg(depth).arg(place, 8, 10, QLatin1Char('0'))
                                  : QStringLiteral("%1").arg(n->index() + 1, 4, 10, QLatin1Char('0'));
        const QString got = bill ? n->text(QStringLiteral("LEVE")) + QLatin1Char('/') + n->text(QStringLiteral("ORDER_ID"))
                                 : n->text(QStringLiteral("ORDER_ID"));
        if (got != want)
            wrong << n->text(QStringLiteral("ITEM_CODE")) + QLatin1Char('.') + n->text(QStringLiteral("ID")) + QLatin1Char(' ') +
                         got + QStringLiteral(" not ") + want;
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.mid(0, 5).join('\n').toStdString();
}

TEST_F(QuotaApplyWindowTest, QuotaNumberBox)
{
    int asked = 0;
    dehs::Hooks().applyDialog = [&](AryPSTA_DH_A&, bool&) { return ++asked, true; };
    qa().EdtDe_no->setText("9-9-9");
    emit qa().EdtDe_no->returnPressed();
    EXPECT_EQ(messages().texts().join('|'), QStringLiteral("定额编号 9-9-9 不存在！"));
    EXPECT_TRUE(quotaRows().empty());

    // The box drops down from the 编号 cell; Enter closes it and applies.
    qa().ShowDeNoBox(QRect(0, 0, 80, 20));
    EXPECT_TRUE(qa().EdtDe_noPopup->isVisible());
    qa().EdtDe_no->setText(" 4-1-1-1 ");
    emit qa().EdtDe_no->returnPressed();
    EXPECT_FALSE(qa().EdtDe_noPopup->isVisible());
    ASSERT_EQ(quotaRows().size(), 1u);
    EXPECT_EQ(quotaRows()[0]->text("编号"), "4-1-1-1");
    EXPECT_EQ(asked, 1);

    // With quota rows in the grid layout the box does nothing, and asks nothing.
    w->F定额UP = false;
    qa().EdtDe_no->setText("4-1-1-1");
    emit qa().EdtDe_no->returnPressed();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(quotaRows().size(), 1u);
    EXPECT_EQ(db::toNumber(w->AdoCOn.scalar("select count(*) from 清单定额表")), 1);
}

TEST_F(QuotaApplyWindowTest, TypedNumberReappliesTheQuotaRow)
{
    qa().EdtDe_noEnter("1-1-1-1");
    ASSERT_EQ(quotaRows().size(), 1u);
    TTreeNode* q = quotaRows()[0];
    TItemTreeModel* model = w->pageBills()->TreeMitemBinding->model();
    const QModelIndex idx = model->indexOf(q, mitem().col("编号"));
    ASSERT_TRUE(model->flags(idx) & Qt::ItemIsEditable);
    model->setData(idx, "1-1-1-2");
    QApplication::processEvents();
    EXPECT_EQ(db::toText(w->AdoCOn.scalar("select 定额编号 from 清单定额表 where ID=?", {q->text("ID").toLongLong()})),
              "1-1-1-2");
    // 1-1-1-2 has labour only: the line of other material of 1-1-1-1 is gone.
    EXPECT_EQ(db::toText(w->AdoCOn.scalar("select group_concat(xiao_code) from 清单定额人材机 where ID=?",
                                          {q->text("ID").toLongLong()})),
              "1");
    EXPECT_EQ(q->text("名称"), QStringLiteral("挖树根(胸径10cm以上)"));
    // A number the library lacks is saved as text, the lines stay.
    model->setData(idx, QStringLiteral("自编'1"));
    QApplication::processEvents();
    EXPECT_EQ(db::toText(w->AdoCOn.scalar("select 定额编号 from 清单定额表 where ID=?", {q->text("ID").toLongLong()})),
              QStringLiteral("自编'1"));
    EXPECT_GT(db::toNumber(w->AdoCOn.scalar("select count(*) from 清单定额人材机 where ID=?", {q->text("ID").toLongLong()})),
              0);
    // A bill's number typed over is saved as it is.
    model->setData(model->indexOf(bill, mitem().col("编号")), QStringLiteral("桥'A-1"));
    QApplication::processEvents();
    EXPECT_EQ(db::toText(w->AdoCOn.scalar("select 编号 from 项目清单表 where ITEM_CODE=?", {bill->text("ITEM_CODE").toLongLong()})),
              QStringLiteral("桥'A-1"));
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('|').toStdString();
}

TEST_F(QuotaApplyWindowTest, ATypedLinePriceResizesOnlyTheColumnsWhoseTextsChanged)
{
    qa().EdtDe_noEnter("4-1-1-1");
    ASSERT_EQ(quotaRows().size(), 1u);
    w->resize(1500, 900);
    w->show();
    w->pageBills()->PageBot->setCurrentWidget(w->pageBills()->Tab人材机);
    QApplication::processEvents();
    TPageDeRcj* page = qa().page();
    QTreeView* view = page->TreeQDDErcj;
    QHeaderView* header = view->header();
    ASSERT_GT(rcj().count(), 0);
    // The last column fills the view.
    int last = -1;
    for (int v = header->count() - 1; v >= 0 && last < 0; --v)
        if (!header->isSectionHidden(header->logicalIndex(v)))
            last = header->logicalIndex(v);
    ASSERT_GE(last, 0);
    ASSERT_EQ(header->sectionViewportPosition(last) + header->sectionSize(last), view->viewport()->width());
    // Columns resized other than by the last one following the others to fill the view.
    std::vector<int> resized;
    QObject::connect(header, &QHeaderView::sectionResized, view, [&](int logical, int, int size) {
        if (logical != last || header->sectionViewportPosition(last) + size != view->viewport()->width())
            resized.push_back(logical);
    });
    TItemTreeModel* model = page->TreeQDDErcjBinding->model();
    TTreeNode* line = rcj().first();
    for (const char* price : {"123456789.5", "12.5"}) {
        resized.clear();
        model->setData(model->indexOf(line, rcj().col("单价")), QString::fromUtf8(price));
        QApplication::processEvents();
        ASSERT_EQ(rcj().first()->text("单价").toDouble(), QString::fromUtf8(price).toDouble());
        for (int c : resized)
            EXPECT_TRUE(c == rcj().col("单价") || c == rcj().col("合价")) << rcj().columnAt(c).name.toStdString();
        EXPECT_EQ(header->sectionViewportPosition(last) + header->sectionSize(last), view->viewport()->width());
        const QFontMetrics fm = view->fontMetrics();
        for (const char* c : {"单价", "合价"})
            EXPECT_GE(view->columnWidth(rcj().col(c)),
                      fm.horizontalAdvance(model->indexOf(rcj().first(), rcj().col(c)).data().toString()));
    }
}

// Anything in a page that asks for a layout (a grid fitting a column, setting its scroll bars)
// reaches every page control above it. One that moves nothing repaints nothing: the page control
// of the whole window repainted the whole window for each such request. One that moves its tab
// bar or its pages is laid out and repainted as before.
TEST_F(QuotaApplyWindowTest, ALayoutThatMovesNothingRepaintsNoPageControl)
{
    w->resize(1500, 900);
    w->show();
    QApplication::processEvents();
    struct Paints : QObject {
        std::map<QObject*, int> seen;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++seen[o];
            return false;
        }
    } paints;
    QTabWidget* pages[] = {w->PageMain, w->pageBills()->PageBot, w->pageBills()->Pagedaohang};
    for (QTabWidget* p : pages)
        p->installEventFilter(&paints);
    auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    const QRect bar = w->PageMain->tabBar()->geometry();
    for (QWidget* asks : {static_cast<QWidget*>(w->pageBills()->TreeMitem), static_cast<QWidget*>(qa().page()->TreeQDDErcj)}) {
        paints.seen.clear();
        asks->updateGeometry();
        settle();
        for (QTabWidget* p : pages)
            EXPECT_EQ(paints.seen[p], 0) << p->objectName().toStdString() << " for " << asks->objectName().toStdString();
    }
    EXPECT_EQ(w->PageMain->tabBar()->geometry(), bar);

    // A longer caption widens the tab bar: laid out, and painted.
    paints.seen.clear();
    const int index = w->PageMain->indexOf(w->Tabzaojiashu);
    const QString caption = w->PageMain->tabText(index);
    w->PageMain->setTabText(index, caption + QStringLiteral("（全部清单及定额）"));
    settle();
    EXPECT_GT(w->PageMain->tabBar()->geometry().width(), bar.width());
    EXPECT_GE(w->PageMain->tabBar()->width(), w->PageMain->tabBar()->sizeHint().width());
    EXPECT_GT(paints.seen[w->PageMain], 0);
    w->PageMain->setTabText(index, caption);
    settle();
    EXPECT_EQ(w->PageMain->tabBar()->geometry(), bar);
}

TEST_F(QuotaApplyWindowTest, ResourceLinePageAndToolbar)
{
    qa().EdtDe_noEnter("4-1-1-1");
    ASSERT_EQ(quotaRows().size(), 1u);
    TTreeNode* q = quotaRows()[0];
    TPageDeRcj* page = qa().page();
    EXPECT_EQ(rcj().count(), 2);

    // Leaving the quota empties the grid; the bottom page fills it again for a focused quota.
    mitem().setFocused(bill);
    EXPECT_EQ(rcj().count(), 0);
    w->pageBills()->PageBot->setCurrentWidget(w->pageBills()->cxTabSheet2);
    mitem().setFocused(q);
    rcj().clear();
    w->pageBills()->PageBot->setCurrentWidget(w->pageBills()->Tab人材机);
    EXPECT_EQ(rcj().count(), 2);

    // Editing rules by kind.
    TTreeNode* labour = rcj().first();
    EXPECT_EQ(labour->text("XIAO_TYPE"), "RG");
    EXPECT_FALSE(TPageDeRcj::CanEdit(labour, "UNIT"));
    EXPECT_TRUE(TPageDeRcj::CanEdit(labour, "单价"));
    EXPECT_TRUE(TPageDeRcj::CanEdit(labour, "自定消耗"));

    // The six add commands in the menu; 添加材料 through a scripted picker.
    QStringList captions;
    for (QAction* a : page->popDercj->actions())
        captions << a->text();
    EXPECT_EQ(captions, QStringList({"添加人工", "添加材料", "补充材料", "添加混凝土", "添加机械", "添加其他费"}));
    TMainItem::RcjPickers().SelCL = [](db::Connection&, const QString&, AryPRCJ& picks) {
        TRCJ r;
        r.DE_NO = "318", r.XIAO_CODE = "832", r.单位 = "t";
        picks.push_back(r);
        return true;
    };
    page->popDercj->actions().at(1)->trigger();
    EXPECT_EQ(rcj().count(), 3);

    // Typing *1.05 into 自定消耗 reprices the bill.
    const double before = TPublicVar::StrToFloat(bill->text("合价"));
    TTreeNode* other = nullptr;
    for (TTreeNode* n : rcj().rows())
        if (n->text("XIAO_CODE") == "996")
            other = n;
    ASSERT_TRUE(other);
    TItemTreeModel* model = page->TreeQDDErcjBinding->model();
    model->setData(model->indexOf(other, rcj().col("自定消耗")), "*1.05");
    QApplication::processEvents();
    EXPECT_EQ(db::toText(w->AdoCOn.scalar("select 自定消耗 from 清单定额人材机 where xiao_code=996")), "45*1.05");
    EXPECT_GT(TPublicVar::StrToFloat(bill->text("合价")), before);

    // "删除" removes the selected lines after asking, and reprices.
    for (TTreeNode* n : rcj().rows())
        if (n->text("XIAO_CODE") == "996")
            n->setSelected(true);
    messages().answer(MsgResult::Yes);
    page->ToolButton57->click();
    EXPECT_EQ(rcj().count(), 2);
    EXPECT_EQ(db::toNumber(w->AdoCOn.scalar("select count(*) from 清单定额人材机 where xiao_code=996")), 0);

    // "标准换算" reopens with the stored answers and reprices on confirmation.
    double seen = 0;
    dehs::Hooks().editDialog = [&](AryPSTA_DH_A& list, double&, double&, double&, double&, QString&, db::Connection&,
                                   const QString&, const QString&) {
        seen = list.at(0).d_lr;
        list[0].d_lr = 5;
        return true;
    };
    const double mid = TPublicVar::StrToFloat(bill->text("合价"));
    page->ToolButton68->click();
    EXPECT_EQ(seen, 3);
    EXPECT_GT(TPublicVar::StrToFloat(bill->text("合价")), mid);
}
