// The headless tree list: structure, navigation, moves, focus and selection bookkeeping.

#include "tree_list.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Joins rows as text:level in the order rows() gives them, so one string comparison checks both
// order and nesting. A21 under A2 under A comes out as A21:2.
QString names(TTreeList& t)
{
    QStringList out;
    for (TTreeNode* n : t.rows())
        out << n->text(0) + QLatin1Char(':') + QString::number(n->level());
    return out.join(QLatin1Char(' '));
}

// Each test gets a fresh list with 名称 as column 0 and ITEM_CODE as column 1. The row pointers
// add() hands out are kept and used again after moves, so a move must relocate a row, not recreate
// it.
struct Tree : ::testing::Test {
    TTreeList t{QStringLiteral("TreeX"), {QStringLiteral("名称"), QStringLiteral("ITEM_CODE")}};
    // A null parent makes a top-level row. Rows are appended, so the order of the calls is the
    // order among siblings.
    TTreeNode* add(TTreeNode* p, const char* name)
    {
        TTreeNode* n = t.add(p);
        n->setText(0, QString::fromUtf8(name));
        return n;
    }
};

TEST_F(Tree, NavigationAndIndexes)
{
    TTreeNode* a = add(nullptr, "A");
    TTreeNode* a1 = add(a, "A1");
    TTreeNode* a2 = add(a, "A2");
    TTreeNode* a21 = add(a2, "A21");
    TTreeNode* b = add(nullptr, "B");
    EXPECT_EQ(names(t), "A:0 A1:1 A2:1 A21:2 B:0");
    EXPECT_EQ(t.count(), 5);
    // absoluteIndex() counts depth-first over the whole list from 0 (A, A1, A2, A21, B), while
    // index() counts among siblings only: A2 is 2 in the list but 1 under A.
    EXPECT_EQ(a21->absoluteIndex(), 3);
    EXPECT_EQ(b->absoluteIndex(), 4);
    EXPECT_EQ(a2->index(), 1);
    // With no child and no next sibling, getNext() climbs until an ancestor has one, here from A21
    // past A2 and A to B. getPrev() from B goes the other way, down to the last row of A's
    // subtree.
    EXPECT_EQ(a21->getNext(), b);
    EXPECT_EQ(b->getPrev(), a21);
    EXPECT_EQ(a1->getPrev(), a);
    EXPECT_EQ(t.last(), b);
    EXPECT_EQ(a2->prevSibling(), a1);
    EXPECT_EQ(a1->nextSibling(), a2);
    EXPECT_TRUE(a->isAncestorOf(a21));
    EXPECT_FALSE(b->isAncestorOf(a21));
    EXPECT_EQ(t.nodeAt(2), a2);
    // Columns by their own name or prefixed with the list's name, any case of Latin letters.
    EXPECT_EQ(t.columnIndex(QStringLiteral("TreeX名称")), 0);
    EXPECT_EQ(t.columnIndex(QStringLiteral("treexitem_code")), 1);
    // columnIndex() reports an unknown name as -1, for callers that can do without the column;
    // col() throws instead.
    EXPECT_EQ(t.columnIndex(QStringLiteral("nope")), -1);
    EXPECT_THROW(t.col(QStringLiteral("nope")), std::out_of_range);
}

TEST_F(Tree, MovesKeepSubtreesAndIndexes)
{
    TTreeNode* a = add(nullptr, "A");
    TTreeNode* a1 = add(a, "A1");
    add(a1, "A11");
    TTreeNode* a2 = add(a, "A2");
    TTreeNode* b = add(nullptr, "B");
    // The selection is given in depth-first order, whatever order it was made in and moved to.
    b->setSelected(true);
    a2->setSelected(true);
    a1->firstChild()->setSelected(true);
    using Rows = std::vector<TTreeNode*>;
    EXPECT_EQ(t.selection(), (Rows{a1->firstChild(), a2, b}));
    // No row is selected or deselected here, yet the selection's order changes, because A2 now
    // precedes A11. The order has to follow the rows' current places.
    t.moveBefore(a2, a1);
    EXPECT_EQ(names(t), "A:0 A2:1 A1:1 A11:2 B:0");
    EXPECT_EQ(a1->index(), 1);
    EXPECT_EQ(t.selection(), (Rows{a2, a1->firstChild(), b}));
    t.moveAsLastChild(a1, b);
    EXPECT_EQ(names(t), "A:0 A2:1 B:0 A1:1 A11:2");
    EXPECT_EQ(t.selection(), (Rows{a2, b, a1->firstChild()}));
    t.clearSelection();
    EXPECT_TRUE(t.selection().empty());
    EXPECT_FALSE(a2->selected());
    // The target is B's parent, not B: A1 becomes top-level, and A11 goes from level 2 to level 1
    // with it.
    t.moveAsLastSibling(a1, b);
    EXPECT_EQ(names(t), "A:0 A2:1 B:0 A1:0 A11:1");
    // A null parent means the top level, and index 0 puts the row in front of A.
    t.moveTo(a1, nullptr, 0);
    EXPECT_EQ(names(t), "A1:0 A11:1 A:0 A2:1 B:0");
    // A row placed under its own child would form a loop cut off from the root, so the move is
    // refused. The count of 5 shows that neither this attempt nor the earlier moves lost or
    // doubled a row.
    EXPECT_THROW(t.moveAsLastChild(a1, a1->firstChild()), std::logic_error);
    EXPECT_EQ(t.count(), 5);
}

TEST_F(Tree, RemoveUpdatesFocusSelectionAndCount)
{
    TTreeNode* a = add(nullptr, "A");
    TTreeNode* a1 = add(a, "A1");
    TTreeNode* b = add(nullptr, "B");
    int events = 0;
    t.onFocusedNodeChanged = [&](TTreeNode*, TTreeNode*) { ++events; };
    a1->setSelected(true);
    b->setSelected(true);
    t.setFocused(a1);
    EXPECT_EQ(events, 1);
    {
        // No focus event is raised while the block lives. Focus ends on A1, where it started, so
        // there is no net change to report after the block either, and the count stays 1.
        TFocusEventBlock block(t);
        t.setFocused(b);
        t.setFocused(a1);
    }
    EXPECT_EQ(events, 1);
    // A1 goes with its parent while it is both focused and selected. Focus must become null and
    // the selection drop from 2 to 1, or both would keep pointing at a deleted row.
    t.remove(a);
    EXPECT_EQ(t.count(), 1);
    EXPECT_EQ(t.selectionCount(), 1);
    EXPECT_EQ(t.focused(), nullptr);
    EXPECT_EQ(t.selection(), std::vector<TTreeNode*>{b});
    t.clear();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_EQ(t.selectionCount(), 0);
}

}  // namespace

// A lookup of rows by pointer may outlive rows added, never a row removed or moved: the two
// versions tell which happened.
TEST_F(Tree, RemovalVersionMovesOnRemovalsAndMovesOnly)
{
    TTreeNode* a = add(nullptr, "A");
    TTreeNode* a1 = add(a, "A1");
    TTreeNode* b = add(nullptr, "B");
    // The cases run in order on one tree, so their sequence matters: A1 must still exist when it
    // is moved and then removed, and clear comes last because it deletes the rows the other cases
    // use.
    struct Case {
        const char* what;
        std::function<void()> change;
        bool removal;
    } cases[] = {{"add", [&] { add(a, "A2"); }, false},
                 {"insert", [&] { t.insertBefore(a1); }, false},
                 {"move", [&] { t.moveAsLastChild(a1, b); }, true},
                 {"remove", [&] { t.remove(a1); }, true},
                 {"clear", [&] { t.clear(); }, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both versions are read again for each case, since the changes of earlier cases have
        // already moved them.
        const quint64 structure = t.structureVersion(), removals = t.removalVersion();
        c.change();
        EXPECT_NE(t.structureVersion(), structure);
        EXPECT_EQ(t.removalVersion() != removals, c.removal);
    }
}

TEST_F(Tree, CellVersionMovesWhenACellOfItsColumnTakesAnotherValue)
{
    TTreeNode* a = add(nullptr, "A");
    const int name = t.col(QStringLiteral("名称")), code = t.col(QStringLiteral("ITEM_CODE"));
    // Each case builds on the last. add() already stored "A", so writing it again is no change;
    // "B" is one; the last case changes a cell of ITEM_CODE, which must leave the version of 名称
    // alone.
    struct Case {
        const char* what;
        int column;
        const char* value;
        bool moves;
    } cases[] = {{"same value", name, "A", false}, {"other value", name, "B", true}, {"other column", code, "7", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const quint64 before = t.cellVersion(name);
        a->setText(c.column, QString::fromUtf8(c.value));
        EXPECT_EQ(t.cellVersion(name) != before, c.moves);
    }
    // An index that is no column reads as version 0 instead of failing.
    EXPECT_EQ(t.cellVersion(-1), 0u);
}

// A row's cells share one block: every write, by cell or whole row, leaves each cell holding
// exactly what was last written to it, whatever the lengths around it.
TEST(TreeCells, EachCellHoldsWhatWasLastWrittenToIt)
{
    const QStringList columns{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("单位"),
                              QStringLiteral("工程量")};
    TTreeList t(QStringLiteral("TreeX"), columns);
    TTreeNode* row = t.add();
    // A second row whose text must survive every write to the first, checked after each step.
    TTreeNode* other = t.add();
    other->setText(1, QStringLiteral("不动"));
    QStringList expected(columns.size());
    // Compares every cell after each step, not just the one written, so a write that shifts or
    // overwrites a neighbour's text shows up at the step that caused it. Indexes just outside the
    // columns, -1 and 4, must read as empty.
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        for (int c = 0; c < columns.size(); ++c)
            EXPECT_EQ(row->text(c), expected[c]) << c;
        EXPECT_EQ(row->text(QStringLiteral("名称")), expected[1]);
        EXPECT_EQ(other->text(1), QStringLiteral("不动"));
        EXPECT_TRUE(row->text(-1).isEmpty());
        EXPECT_TRUE(row->text(int(columns.size())).isEmpty());
    };
    check("a new row");
    // A 16-bit length would wrap 70000 to 4464. The "after long" write then puts a text behind
    // this cell, where a 16-bit offset would fail too.
    const QString longText(70000, QChar(u'桥'));  // past what 16 bits count
    // The writes are cumulative: each works on the block the previous one left, so growing,
    // shrinking, equal length and emptying are tried with other texts on either side.
    struct Write {
        const char* what;
        int column;
        QString value;
    } writes[] = {
        {"middle", 1, QStringLiteral("桥'A 路基")}, {"first", 0, QStringLiteral("101-1")},
        {"first, same length", 0, QStringLiteral("101-2")},
        {"last", 3, QStringLiteral("1234.5")},     {"longer", 1, QStringLiteral("桥梁工程 上部构造")},
        {"same length", 1, QStringLiteral("桥梁工程 下部构造")},
        {"shorter", 1, QStringLiteral("桥")},      {"emptied", 0, QString()},
        {"long", 2, longText},                     {"after long", 3, QStringLiteral("7")},
        {"long gone", 2, QStringLiteral("m3")},    {"out of range", 9, QStringLiteral("x")},
    };
    for (const Write& w : writes) {
        row->setText(w.column, w.value);
        // Column 9 does not exist, so its write is left out of the expected texts: setText() must
        // ignore it.
        if (w.column < columns.size())
            expected[w.column] = w.value;
        check(w.what);
    }

    // A whole row: shorter than the columns leaves the rest empty; only changed columns count
    // as changed.
    const quint64 code = t.cellVersion(0), name = t.cellVersion(1), unit = t.cellVersion(2), qty = t.cellVersion(3);
    const QString whole[] = {QString(), QStringLiteral("桥"), QStringLiteral("座")};
    row->setTexts(whole);
    expected = {QString(), QStringLiteral("桥"), QStringLiteral("座"), QString()};
    check("whole row");
    // The row held "", 桥, m3 and 7 before. The first two are written again with the same text and
    // keep their versions; m3 becomes 座, and 7 is emptied because the array has no fourth text.
    EXPECT_EQ(t.cellVersion(0), code);
    EXPECT_EQ(t.cellVersion(1), name);
    EXPECT_NE(t.cellVersion(2), unit);
    EXPECT_NE(t.cellVersion(3), qty);
    row->setTexts({});
    expected = QStringList(columns.size());
    check("all emptied");

    // Chosen columns at once: the others keep their texts, an unchanged one and one out of range
    // count as no change.
    row->setTexts(whole);
    const quint64 name2 = t.cellVersion(1), unit2 = t.cellVersion(2), qty2 = t.cellVersion(3);
    // Column 3 takes a new text, column 1 the one it already has, and column 9 is out of range, so
    // only the version of column 3 may move.
    const int some[] = {3, 1, 9};
    const QString someValues[] = {QStringLiteral("12.5"), QStringLiteral("桥"), QStringLiteral("x")};
    row->setTexts(some, someValues);
    expected = {QString(), QStringLiteral("桥"), QStringLiteral("座"), QStringLiteral("12.5")};
    check("chosen columns");
    EXPECT_EQ(t.cellVersion(1), name2);
    EXPECT_EQ(t.cellVersion(2), unit2);
    EXPECT_NE(t.cellVersion(3), qty2);

    // Chosen columns in any order, around kept ones, on a row with or without texts; a column
    // named twice takes its first value.
    const struct {
        const char* what;
        std::vector<int> columns;
        QStringList values;
        QStringList after;
    } chosen[] = {
        {"backwards, around kept cells", {2, 0}, {"m", "101-3"}, {"101-3", "桥", "m", "12.5"}},
        {"all emptied", {3, 0, 1, 2}, {"", "", "", ""}, {"", "", "", ""}},
        {"into an empty row", {1, 3}, {"路基", "0.5"}, {"", "路基", "", "0.5"}},
        {"named twice", {0, 3, 0}, {"A", "1", "B"}, {"A", "路基", "", "1"}},
        {"longer and shorter", {1, 3, 0}, {"桥梁工程 上部构造", "", longText}, {longText, "桥梁工程 上部构造", "", ""}},
        {"long gone, around kept cells", {2, 0}, {"m", "C"}, {"C", "桥梁工程 上部构造", "m", ""}},
        {"long again after kept cells", {3}, {longText}, {"C", "桥梁工程 上部构造", "m", longText}},
    };
    for (const auto& c : chosen) {
        row->setTexts(c.columns, std::vector<QString>(c.values.begin(), c.values.end()));
        expected = c.after;
        check(c.what);
    }
}

TEST_F(Tree, RowsTakenFromAnotherListBelongToThisOne)
{
    // Counts resets apart from single-row and cell notices, so the test can require one begin/end
    // pair and nothing finer. Selection, focus, expansion and column notices are not counted.
    struct Resets : TTreeObserver {
        int begun = 0, ended = 0, other = 0;
        void beginReset() override { ++begun; }
        void endReset() override { ++ended; }
        void beginInsert(TTreeNode*, int) override { ++other; }
        void endInsert() override {}
        void beginRemove(TTreeNode*) override { ++other; }
        void endRemove() override {}
        void beginMove(TTreeNode*, TTreeNode*, int) override { ++other; }
        void endMove() override {}
        void cellChanged(TTreeNode*, int) override { ++other; }
        void expandedChanged(TTreeNode*) override {}
        void selectionChanged() override {}
        void focusChanged() override {}
        void columnsChanged() override {}
    } seen;
    // The row to be replaced is focused and selected, so both must be dropped along with it.
    TTreeNode* old = add(nullptr, "旧");
    t.setFocused(old);
    old->setSelected(true);
    t.setObserver(&seen);

    TTreeList other{QStringLiteral("TreeX"), {QStringLiteral("名称"), QStringLiteral("ITEM_CODE")}};
    TTreeNode* a = other.add();
    a->setText(0, QStringLiteral("甲"));
    TTreeNode* b = other.add(a);
    b->setText(0, QStringLiteral("乙"));
    b->setSelected(true);
    other.add()->setText(0, QStringLiteral("丙"));
    a->expand();
    // The version must rise above this value: a reader that remembered it would otherwise take the
    // old texts for current.
    const quint64 cells = t.cellVersion(0);

    t.takeRowsOf(other);
    EXPECT_EQ(names(t), QStringLiteral("甲:0 乙:1 丙:0"));
    EXPECT_EQ(t.count(), 3);
    EXPECT_EQ(t.focused(), nullptr);
    EXPECT_EQ(t.selectionCount(), 0);
    EXPECT_FALSE(b->selected());
    EXPECT_TRUE(a->expanded());
    EXPECT_GT(t.cellVersion(0), cells);
    EXPECT_EQ(seen.begun, 1);
    EXPECT_EQ(seen.ended, 1);
    EXPECT_EQ(seen.other, 0);
    EXPECT_TRUE(other.isEmpty());
    EXPECT_EQ(other.selectionCount(), 0);

    // The rows are this list's own: edits, moves and removals go through it.
    t.setObserver(nullptr);
    // Ownership is recorded per row, which is why the source list refuses to remove B further
    // down.
    EXPECT_EQ(b->tree(), &t);
    t.moveAsLastChild(b, nullptr);
    EXPECT_EQ(names(t), QStringLiteral("甲:0 丙:0 乙:0"));
    t.remove(a);
    EXPECT_EQ(t.count(), 2);
    EXPECT_THROW(other.remove(b), std::logic_error);
    // One column against two: lists whose columns differ cannot exchange rows.
    TTreeList narrow{QStringLiteral("TreeY"), {QStringLiteral("名称")}};
    EXPECT_THROW(t.takeRowsOf(narrow), std::logic_error);
}
