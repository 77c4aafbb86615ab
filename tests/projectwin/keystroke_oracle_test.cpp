// A keystroke oracle over the editable grids of the project window: seeded random scripts of
// clicks, typed text, Tab, Shift+Tab, Enter, Escape and arrow keys go through QTest to the real
// widgets, as a user sends them (a click lands on whatever widget is on top where the cell is
// seen, a key goes to the widget with the focus). A small model says what the estimator expects:
// a key typed on the cell that shows the focus opens that cell's editor, seen there, with that key;
// Enter or Tab stores the text typed in that cell and nothing else; Tab and Shift+Tab then open
// the next or previous editable cell; Escape stores nothing. After every gesture the stored rows
// are compared with the model; a failure names the seed and the gestures that led to it.

#include "bill_grid_qda.h"
#include "bill_grid_qdsb.h"
#include "bill_page_ui.h"
#include "copy_type.h"
#include "dehs_hooks.h"
#include "frm_edt_sbf.h"
#include "item_tree_binding.h"
#include "load_de_and_qd.h"
#include "main_feilv.h"
#include "main_item.h"
#include "nav_de_page.h"
#include "page_bills.h"
#include "page_de_rcj.h"
#include "page_fee_params.h"
#include "project_window.h"
#include "projectwin_fixture.h"
#include "public_var.h"
#include "quota_apply.h"
#include "test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <functional>
#include <map>
#include <random>
#include <sstream>

namespace {

enum class Kind { Number, Text };

// One editable grid as the oracle sees it.
struct OracleGrid {
    std::string name;
    QTreeView* view = nullptr;
    int frozen = 0;  // columns kept on the left
    // In a dialog Enter and Escape outside an editor answer the dialog: the script sends them
    // to editors only.
    bool dialog = false;
    // Columns the script types into and stores, and what they hold.
    std::map<QString, Kind> typed;
    // Further columns that must never change: the script may type into them, then Escape.
    QStringList guarded;
    // The key of a cell's row, and the rows shown (an index of each).
    std::function<QString(const QModelIndex&)> key;
    std::function<std::vector<QModelIndex>()> rows;
    std::function<QString(int column)> columnName;
    // What is stored for a row and a column.
    std::function<QString(const QString& key, const QString& column)> stored;
    // What the row keeps of a text typed into a column (the text itself unless told).
    std::function<QString(const QString& key, const QString& column, const QString& typed)> kept;
};

QString cellColumn(const OracleGrid& g, const QModelIndex& i) { return g.columnName(i.column()); }

// A grid over a tree list, its rows keyed by the texts of keyColumns.
OracleGrid bound(OracleGrid g, TItemTreeBinding* b, const QStringList& keyColumns)
{
    g.key = [b, keyColumns](const QModelIndex& i) {
        QStringList parts;
        if (const TTreeNode* n = b->model()->nodeOf(i))
            for (const QString& c : keyColumns)
                parts << n->text(c);
        return parts.join(QLatin1Char('|'));
    };
    g.rows = [b] {
        std::vector<QModelIndex> out;
        for (TTreeNode* n : b->list().rows())
            out.push_back(b->model()->indexOf(n, 0));
        return out;
    };
    g.columnName = [b](int c) { return b->list().columnAt(c).name; };
    return g;
}

bool editable(const QModelIndex& i)
{
    return i.isValid() && (i.flags() & Qt::ItemIsEditable) && (i.flags() & Qt::ItemIsEnabled);
}

// Where the estimator sees a cell: frozen columns stand in place whatever the scroll.
QRect seenRect(const OracleGrid& g, const QModelIndex& i)
{
    QRect r = g.view->visualRect(i);
    const QHeaderView* h = g.view->header();
    const int x = i.column() < g.frozen ? h->sectionPosition(i.column()) : h->sectionViewportPosition(i.column());
    r.moveLeft(x);
    r.setWidth(h->sectionSize(i.column()));
    return r;
}

// The next (step 1) or previous (step -1) editable cell shown, as the estimator counts them:
// along the row in the order the columns are shown, then on to the next or previous row.
QModelIndex nextEditable(const OracleGrid& g, const QModelIndex& from, int step)
{
    const QHeaderView* h = g.view->header();
    QModelIndex row = from.siblingAtColumn(0);
    int visual = h->visualIndex(from.column());
    for (int guard = 0; guard < 10000 && row.isValid(); ++guard) {
        visual += step;
        if (visual < 0 || visual >= h->count()) {
            row = step > 0 ? g.view->indexBelow(row) : g.view->indexAbove(row);
            if (!row.isValid())
                return {};
            visual = step > 0 ? 0 : h->count() - 1;
        }
        const int logical = h->logicalIndex(visual);
        if (logical < 0 || g.view->isColumnHidden(logical))
            continue;
        const QModelIndex c = row.siblingAtColumn(logical);
        if (editable(c))
            return c;
    }
    return {};
}

// The editor the key went to: the focus widget, when it is an editor of the grid.
QWidget* openEditor(const OracleGrid& g)
{
    QWidget* f = QApplication::focusWidget();
    return f && g.view->viewport()->isAncestorOf(f) ? f : nullptr;
}

QString editorText(QWidget* e)
{
    if (auto* l = qobject_cast<QLineEdit*>(e))
        return l->text();
    for (QWidget* p = e; p; p = p->parentWidget())
        if (auto* c = qobject_cast<QComboBox*>(p))
            return c->currentText();
    return {};
}

bool sameValue(const QString& a, const QString& b, bool number)
{
    if (!number)
        return a == b;
    return TPublicVar::StrToFloat(a) == TPublicVar::StrToFloat(b);
}

std::string chain(QWidget* w)
{
    std::string out;
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        out += std::string(" < ") + p->metaObject()->className() + ":" + p->objectName().toStdString();
    return out;
}

class Oracle {
public:
    Oracle(const OracleGrid& g, unsigned seed) : g(g), seed(seed), rng(seed) {}

    // Runs `steps` gestures; false (with the failure reported) at the first surprise.
    bool run(int steps)
    {
        snapshot();
        for (int step = 0; step < steps; ++step) {
            const bool editing = openEditor(g) != nullptr;
            const int pick = int(rng() % 10);
            if (editing)
                pick < 7 ? typeAndEnd() : endKey(false);
            else if (pick < 3)
                click();
            else if (pick < 8)
                typeAndEnd();
            else if (pick < 9)
                arrow();
            else
                endKey(false);
            QApplication::processEvents();
            if (failed || !compare())
                return false;
        }
        return true;
    }

    std::string failure;

private:
    void fail(const std::string& why)
    {
        if (failed)
            return;
        failed = true;
        std::ostringstream s;
        s << g.name << ", seed " << seed << ": " << why << "\n  after:" << log.str();
        failure = s.str();
    }
    QString textFor(const QString& column)
    {
        const auto t = g.typed.find(column);
        if (t != g.typed.end() && t->second == Kind::Text) {
            QString s;
            for (int i = 0, n = 2 + int(rng() % 3); i < n; ++i)
                s += QChar(QLatin1Char(char('a' + rng() % 26)));
            return s;
        }
        return QString::number(1 + rng() % 99);
    }
    void snapshot()
    {
        expected.clear();
        for (const QModelIndex& i : g.rows())
            for (const QString& c : columns())
                expected[g.key(i)][c] = g.stored(g.key(i), c);
    }
    QStringList columns() const
    {
        QStringList out = g.guarded;
        for (const auto& [c, k] : g.typed)
            out << c;
        return out;
    }
    bool compare()
    {
        for (const auto& [key, cells] : expected)
            for (const auto& [column, value] : cells) {
                const QString now = g.stored(key, column);
                const auto t = g.typed.find(column);
                const bool number = t != g.typed.end() && t->second == Kind::Number;
                if (!sameValue(now, value, number)) {
                    fail("row " + key.toStdString() + " " + column.toStdString() + " holds \"" + now.toStdString() +
                         "\", expected \"" + value.toStdString() + "\"");
                    return false;
                }
            }
        return true;
    }
    // A click where a cell is seen, on the widget on top there.
    void click()
    {
        QApplication::processEvents();  // rows read again after the last gesture are in place
        std::vector<QModelIndex> cells;
        for (const QModelIndex& i : g.rows())
            for (int c = 0; c < g.view->model()->columnCount(i.parent()); ++c)
                if (!g.view->isColumnHidden(c) && g.view->visualRect(i).isValid())
                    cells.push_back(i.siblingAtColumn(c));
        if (cells.empty())
            return;
        const QModelIndex cell = cells[rng() % cells.size()];
        g.view->scrollTo(cell);
        const QRect r = seenRect(g, cell);
        // On the cell's text, right of a branch sign or a tick box.
        const QPoint on(r.right() - qMin(8, r.width() / 4), r.center().y());
        if (!g.view->viewport()->rect().contains(on))
            return;  // not in sight: the estimator clicks elsewhere
        QWidget* top = g.view->window();
        const QPoint at = g.view->viewport()->mapTo(top, on);
        QWidget* target = top->childAt(at);
        if (!target)
            return;
        log << " click(" << cell.row() << "," << cellColumn(g, cell).toStdString() << ")";
        // The cell as the estimator knows it: its row's key and its column (the rows may be read
        // again meanwhile).
        const QString clickedKey = g.key(cell), clickedColumn = cellColumn(g, cell);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(top, at));
        QApplication::processEvents();
        if (const QModelIndex now = g.view->currentIndex();
            !now.isValid() || g.key(now) != clickedKey || cellColumn(g, now) != clickedColumn)
            fail("the clicked cell is not the current one (" +
                 (now.isValid() ? std::to_string(now.row()) + "," + cellColumn(g, now).toStdString() : std::string("none")) +
                 ")");
    }
    void arrow()
    {
        static const Qt::Key keys[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right};
        const Qt::Key k = keys[rng() % 4];
        log << " arrow" << int(k - Qt::Key_Left);
        QWidget* f = QApplication::focusWidget();
        QTest::keyClick(f ? f : g.view, k);
    }
    // Types on the cell that shows the focus, then ends with Enter, Tab, Shift+Tab or Escape.
    void typeAndEnd()
    {
        const QModelIndex cell = g.view->currentIndex();
        if (!cell.isValid() || !editable(cell))
            return endKey(false);
        const QString column = cellColumn(g, cell);
        const bool stores = g.typed.count(column) > 0;
        if (!stores && !g.guarded.contains(column))
            return endKey(false);
        const bool wasOpen = openEditor(g) != nullptr;
        if (!wasOpen)
            g.view->scrollTo(cell);  // the estimator types on a cell in sight
        const QString text = textFor(column);
        log << " type(" << cell.row() << "," << column.toStdString() << ",\"" << text.toStdString() << "\")";
        for (int i = 0; i < text.size(); ++i) {
            QWidget* f = QApplication::focusWidget();
            QTest::keyClick(f ? f : g.view, text.at(i).toLatin1());
            if (i == 0 && !seenAt(cell))
                return;
        }
        QWidget* e = openEditor(g);
        if (!e)
            return fail("the editor closed while typing");
        if (editorText(e) != text)
            return fail("the editor shows \"" + editorText(e).toStdString() + "\" after \"" + text.toStdString() +
                        "\" was typed" + (wasOpen ? " into the open editor" : ""));
        if (!stores)
            return endKey(true, cell, column, text, Qt::Key_Escape);
        static const Qt::Key ends[] = {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Escape};
        endKey(true, cell, column, text, ends[rng() % 4]);
    }
    // The editor of the cell, opened by the first key, seen on top where the cell is.
    bool seenAt(const QModelIndex& cell)
    {
        QWidget* e = openEditor(g);
        if (!e) {
            QWidget* f = QApplication::focusWidget();
            fail("the key opened no editor in the grid (the focus is on " +
                 std::string(f ? f->metaObject()->className() : "nothing") + " " +
                 (f ? f->objectName().toStdString() : std::string()) + chain(f) + ")");
            return false;
        }
        QWidget* outer = e;
        while (outer->parentWidget() != g.view->viewport())
            outer = outer->parentWidget();
        const QRect r = seenRect(g, cell);
        if (!r.contains(outer->geometry().center())) {
            fail("the editor is not where the current cell is seen");
            return false;
        }
        // Nothing laid over the grid's cells (frozen columns) covers it.
        const QPoint centre = g.view->viewport()->mapTo(g.view, outer->geometry().center());
        for (QObject* o : g.view->children()) {
            auto* over = qobject_cast<QWidget*>(o);
            if (!over || over == g.view->viewport() || over->isHidden() || !over->geometry().contains(centre))
                continue;
            const QRegion mask = over->mask();
            if (mask.isEmpty() || mask.contains(over->mapFrom(g.view, centre))) {
                fail("the editor is hidden under " + over->objectName().toStdString());
                return false;
            }
        }
        return true;
    }
    void endKey(bool typedText, const QModelIndex& cell = {}, const QString& column = {}, const QString& text = {},
                Qt::Key key = Qt::Key_unknown)
    {
        if (!typedText) {
            // Tab outside an editor leaves the grid (it is the window's focus chain).
            static const Qt::Key inEditor[] = {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Escape};
            static const Qt::Key outside[] = {Qt::Key_Return, Qt::Key_Escape};
            if (openEditor(g))
                key = inEditor[rng() % 4];
            else if (g.dialog)
                return;
            else
                key = outside[rng() % 2];
        }
        log << " key" << (key == Qt::Key_Return ? "Enter" : key == Qt::Key_Tab ? "Tab" : key == Qt::Key_Backtab ? "ShiftTab" : "Esc");
        const bool wasOpen = openEditor(g) != nullptr;
        const QModelIndex from = g.view->currentIndex();
        const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
        // The cell Tab goes to, as the estimator counts (before a refill changes the indexes).
        QString nextKey, nextColumn;
        if (tab && wasOpen && from.isValid()) {
            const QModelIndex next = nextEditable(g, from, key == Qt::Key_Tab ? 1 : -1);
            if (next.isValid()) {
                nextKey = g.key(next);
                nextColumn = cellColumn(g, next);
            }
        }
        const QString rowKey = typedText ? g.key(cell) : QString();
        QWidget* f = QApplication::focusWidget();
        QTest::keyClick(f ? f : g.view, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::processEvents();
        if (typedText && key != Qt::Key_Escape)
            expected[rowKey][column] = g.kept ? g.kept(rowKey, column, text) : text;
        if (!g.view->isVisible()) {
            std::string hidden;
            for (QWidget* p = g.view; p; p = p->parentWidget())
                if (p->isHidden())
                    hidden += std::string(" ") + p->metaObject()->className() + ":" + p->objectName().toStdString();
            return fail("the grid closed (hidden:" + hidden + ")");
        }
        if (!wasOpen)
            return;
        // Ending an edit keeps the keys in the grid.
        if (QWidget* now = QApplication::focusWidget(); now != g.view && !g.view->isAncestorOf(now))
            return fail("the focus left the grid for " +
                        std::string(now ? now->metaObject()->className() : "nothing") + chain(now));
        if (key == Qt::Key_Return || key == Qt::Key_Escape) {
            if (openEditor(g))
                fail("an editor stays open after Enter or Escape");
            return;
        }
        // Tab from an editor: the next editable cell is current, and its editor is open there.
        if (nextColumn.isEmpty())
            return;
        const QModelIndex now = g.view->currentIndex();
        if (!now.isValid() || g.key(now) != nextKey || cellColumn(g, now) != nextColumn)
            return fail("Tab went to " + (now.isValid() ? cellColumn(g, now).toStdString() : std::string("nowhere")) +
                        " instead of " + nextColumn.toStdString());
        if (g.typed.count(nextColumn) || g.guarded.contains(nextColumn)) {
            if (!openEditor(g))
                fail("Tab opened no editor on " + nextColumn.toStdString());
        }
    }

    const OracleGrid& g;
    unsigned seed;
    std::mt19937 rng;
    std::map<QString, std::map<QString, QString>> expected;
    std::ostringstream log;
    bool failed = false;
};

OracleGrid make(const char* name, TItemTreeBinding* b, int frozen, bool dialog, std::map<QString, Kind> typed,
                QStringList guarded, const QStringList& keys,
                std::function<QString(const QString&, const QString&)> stored)
{
    OracleGrid g;
    g.name = name;
    g.view = b->view();
    g.frozen = frozen;
    g.dialog = dialog;
    g.typed = std::move(typed);
    g.guarded = std::move(guarded);
    g.stored = std::move(stored);
    return bound(g, b, keys);
}

class KeystrokeOracleTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        SetFrmMainLink(&frame);
        Tcopytype::InstallPasteSteps();
        hooks = std::make_unique<dehs::TScopedHooks>(dehs::THooks{});
        dehs::Hooks().applyDialog = [](AryPSTA_DH_A&, bool&) { return true; };
    }
    void TearDown() override
    {
        delete w;
        hooks.reset();
        TMainItem::PasteSteps() = {};
        SetFrmMainLink(nullptr);
        TarvoTest::TearDown();
    }

    // A project made as 新建 makes it, quotas in the grid below the tree: bill 1 with two quotas,
    // bill 2 with two composition lines and two equipment lines.
    void openProject()
    {
        const QString name = QStringLiteral("桥'A");
        const QString xmlx = QStringLiteral("预算");
        const QString path = newProjectFile(programDir(), name, xmlx, false);
        w = TFrmMainProject::OpenProject(path, name, xmlx);
        ASSERT_TRUE(w) << messages().texts().join('|').toStdString();
        messages().clear();
        w->PageMain->setCurrentWidget(w->Tabzaojiashu);
        w->resize(1400, 900);
        w->show();
        QApplication::setActiveWindow(w);
        TTreeList& t = w->pageBills()->mitem();
        t.setFocused(t.top(0));
        TBillPageUi* ui = TBillPageUi::of(w);
        for (int i = 0; i < 2; ++i) {
            i == 0 ? ui->ToolButton6Click() : ui->ToolButton5Click();
            TTreeNode* b = t.focused();
            b->setText("名称", QStringLiteral("挖土方%1").arg(i + 1));
            b->setText("单位", "km");
            b->setText("工程量", "100");
            TMainItem::SaveMainitemNode(w->AdoCOn, t, b);
            bills.push_back(b);
        }
        t.setFocused(bills[0]);
        for (const char* de : {"4-1-1-1", "1-1-10-2"})
            applyQuota(QString::fromUtf8(de));
        t.setFocused(bills[1]);
        for (int i = 0; i < 2; ++i) {
            ui->gridQDA->ToolButton70Click();
            ui->gridQDSB->ToolButton74Click();
        }
        const qint64 code = bills[1]->text("ITEM_CODE").toLongLong();
        w->AdoCOn.exec("update 清单明细构成项 set 名称='FEE'||ID, 单位='km' where item_code=?", {code});
        w->AdoCOn.exec("update 清单设备表 set 名称='PUMP'||ID, 规格='A', 单位='台', 数量=1, 设备原价=100*ID where item_code=?",
                       {code});
        t.setFocused(bills[0]);
        t.setFocused(bills[1]);
        QApplication::processEvents();
    }
    void applyQuota(const QString& deCode)
    {
        if (!browser)
            browser = TloadDeAndQD::MakeTreeDe();
        TTreeNode* n = browser->add();
        n->setText("DE_NO", "318");
        n->setText("ZJ_CODE", db::toText(w->AdoDecon.scalar("select zj_code from STA_D_ITEM where de_code=?", {deCode})));
        n->setText("DE_CODE", deCode);
        w->pageBills()->Tab定->onApplyDeNode(*browser, n);
    }
    QString scalar(const QString& sql, const QVariantList& p) const { return db::toText(w->AdoCOn.scalar(sql, p)); }
    // Stored value of a column of a table row named by its key columns ("ITEM_CODE|ID").
    std::function<QString(const QString&, const QString&)> storedIn(const QString& table, const QStringList& keys) const
    {
        return [this, table, keys](const QString& key, const QString& column) {
            const QStringList parts = key.split(QLatin1Char('|'));
            QString where;
            QVariantList args;
            for (int i = 0; i < keys.size(); ++i) {
                where += (i ? QStringLiteral(" and ") : QString()) + keys[i] + QStringLiteral("=?");
                args << parts.value(i);
            }
            return scalar(QStringLiteral("select \"%1\" from %2 where %3").arg(column, table, where), args);
        };
    }
    // The seeds run: a small fixed set, or TARVO_ORACLE_SEEDS=n for seeds 1..n (a longer hunt),
    // or =a-b for seeds a..b (one failing seed again).
    static std::vector<unsigned> seeds()
    {
        auto [first, last] = seedRange("TARVO_ORACLE_SEEDS", 1, 3);
        if (!qgetenv("TARVO_ORACLE_SEEDS").contains('-'))
            first = 1;  // one number n: the hunt of seeds 1..n
        std::vector<unsigned> out;
        for (int s = std::max(first, 1); s <= last; ++s)
            out.push_back(unsigned(s));
        return out;
    }
    static void runSeeds(const OracleGrid& g, const std::function<void()>& prepare)
    {
        for (unsigned seed : seeds()) {
            prepare();
            QApplication::processEvents();
            Oracle o(g, seed);
            messages().clear();
            if (!o.run(40)) {
                ADD_FAILURE() << o.failure << "\n  messages: " << messages().texts().join('|').toStdString();
                return;
            }
            // What is left open is cancelled, as leaving the grid would.
            if (QWidget* e = openEditor(g))
                QTest::keyClick(e, Qt::Key_Escape);
        }
    }

    StatusFrame frame;
    TFrmMainProject* w = nullptr;
    std::unique_ptr<dehs::TScopedHooks> hooks;
    std::unique_ptr<TTreeList> browser;
    std::vector<TTreeNode*> bills;
};

}  // namespace

// The grids below the bill tree: quota lines (three frozen columns), composition lines and
// equipment lines, each refilled after every stored edit; and the bill tree itself.
TEST_F(KeystrokeOracleTest, BillPageGridsTakeEveryKeyOnceInTheCellSeen)
{
    openProject();
    ASSERT_TRUE(w);
    TPageBills* page = w->pageBills();
    TBillPageUi* ui = TBillPageUi::of(w);
    TTreeList& t = page->mitem();
    // Each run starts on a bill, the grid's page shown and its first row focused, the keys in it.
    auto startOn = [&](TTreeNode* bill, QWidget* tab, TItemTreeBinding* grid) {
        return [&t, page, bill, tab, grid] {
            t.setFocused(bill);
            page->PageBot->setCurrentWidget(tab);
            grid->list().setFocused(grid->list().first());
            grid->view()->setFocus();
        };
    };

    OracleGrid qdde = make("定额计算", ui->TreeQDDE, 3, false,
                    {{"工程量", Kind::Number}, {"定额名称", Kind::Text}},
                    {"定额编号", "定额单位"},
                    {"ITEM_CODE", "ID"},
                    storedIn("清单定额表", {"item_code", "ID"}));
    runSeeds(qdde, startOn(bills[0], page->cxTabSheet2, ui->TreeQDDE));

    OracleGrid qda = make("数量*单价", ui->TreeQDA, 0, false,
                   {{"名称", Kind::Text}, {"单位", Kind::Text}, {"数量", Kind::Number}, {"单价", Kind::Number}},
                   {},
                   {"ITEM_CODE", "ID"},
                   storedIn("清单明细构成项", {"item_code", "ID"}));
    runSeeds(qda, startOn(bills[1], page->tabQDA, ui->TreeQDA));

    OracleGrid qdsb = make("设备计算", ui->TreeQDSB, 0, false,
                    {{"名称", Kind::Text}, {"规格", Kind::Text}, {"设备原价", Kind::Number}, {"数量", Kind::Number}},
                    {"编号"},
                    {"ITEM_CODE", "ID"},
                    storedIn("清单设备表", {"item_code", "ID"}));
    runSeeds(qdsb, startOn(bills[1], page->Tab设备计算, ui->TreeQDSB));

    TItemTreeBinding* rcj = w->quotaApply()->page()->TreeQDDErcjBinding;
    OracleGrid lines = make("定额人材机", rcj, 0, false,
                     {{"自定消耗", Kind::Number}},
                     {},
                     {"ITEM_CODE", "ID", "KEY_CODE", "XIAO_TYPE"},
                     storedIn("清单定额人材机", {"item_code", "ID", "KEY_CODE", "XIAO_TYPE"}));
    // A consumption typed equal to the quota's own is no consumption of the estimator's own.
    lines.kept = [&](const QString& key, const QString& column, const QString& typed) {
        const QString own = lines.stored(key, QStringLiteral("定额消耗"));
        return column == QStringLiteral("自定消耗") && typed.toDouble() == own.toDouble() ? QString() : typed;
    };
    // The first quota focused first: its lines are the ones shown.
    runSeeds(lines, [&, toQuota = startOn(bills[0], page->cxTabSheet2, ui->TreeQDDE),
                     toLines = startOn(bills[0], page->Tab人材机, rcj)] {
        toQuota();
        toLines();
    });

    OracleGrid tree = make("清单", page->TreeMitemBinding, 0, false,
                    {{"名称", Kind::Text}, {"单位", Kind::Text}, {"备注", Kind::Text}},
                    {},
                    {"ITEM_CODE"},
                    storedIn("项目清单表", {"item_code"}));
    runSeeds(tree, [&] {
        t.setFocused(bills[0]);
        tree.view->setFocus();
    });
}

// 统一修改设备费: the five left columns are frozen; what the dialog stores on 确定 is what was
// typed into the cells seen.
TEST_F(KeystrokeOracleTest, EquipmentDialogTakesEveryKeyOnceInTheCellSeen)
{
    openProject();
    ASSERT_TRUE(w);
    for (unsigned seed : seeds()) {
        TFrmEdtSBF f(w->AdoCOn);
        f.show();
        QApplication::setActiveWindow(&f);
        f.TreeQDSB->view()->setFocus();
        QApplication::processEvents();
        TTreeList& l = f.TreeQDSB->list();
        OracleGrid g = make("统一修改设备费", f.TreeQDSB, 5, true,
                     {{"设备原价", Kind::Number}, {"运杂费率", Kind::Number}, {"保险费率", Kind::Number}},
                     {},
                     {"名称"},
                     [&l](const QString& key, const QString& column) {
                         for (TTreeNode* n : l.rows())
                             if (n->text("名称") == key)
                                 return n->text(column);
                         return QString();
                     });
        Oracle o(g, seed);
        if (!o.run(30)) {
            ADD_FAILURE() << o.failure;
            return;
        }
        if (QWidget* e = openEditor(g))
            QTest::keyClick(e, Qt::Key_Escape);
        // 确定 writes what the grid holds into the equipment rows.
        std::map<QString, QString> prices;
        for (TTreeNode* n : l.rows())
            prices[n->text("名称")] = n->text("设备原价");
        ASSERT_TRUE(f.OkClick()) << messages().texts().join('|').toStdString();
        for (const auto& [name, price] : prices)
            EXPECT_EQ(TPublicVar::StrToFloat(scalar("select 设备原价 from 清单设备表 where 名称=?", {name})),
                      TPublicVar::StrToFloat(price))
                << name.toStdString() << ", seed " << seed;
        f.hide();
    }
}

// The fee table of the fee page: the class name and the code are frozen on the left; a rate typed
// is the project's.
TEST_F(KeystrokeOracleTest, FeeTableTakesEveryKeyOnceInTheCellSeen)
{
    openProject();
    ASSERT_TRUE(w);
    w->PageMain->setCurrentWidget(w->TabSheet4);
    QApplication::processEvents();
    TPageFeeParams* fee = w->pageFeeParams();
    QTreeView* view = fee->TreeQF;
    OracleGrid g;
    g.name = "费率";
    g.view = view;
    g.frozen = 2;
    g.typed = {{"TreeQF冬季施工", Kind::Number}, {"TreeQF雨季施工", Kind::Number}, {"TreeQF夜间施工", Kind::Number}};
    g.guarded = {"TreeQF取费类别"};
    g.key = [fee](const QModelIndex& i) { return fee->QfRows.text(i.row(), QStringLiteral("TreeQF费率编号")); };
    g.rows = [view] {
        std::vector<QModelIndex> out;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            out.push_back(view->model()->index(r, 0));
        return out;
    };
    g.columnName = [](int c) { return TQfTree::columnNames().value(c); };
    g.stored = [this](const QString& key, const QString& column) {
        return scalar(QStringLiteral("select \"%1\" from 费率主表 where 费率编号=?").arg(TQfTree::tableColumn(column)), {key});
    };
    runSeeds(g, [&] {
        view->setCurrentIndex(view->model()->index(0, 2));
        view->setFocus();
    });
}
