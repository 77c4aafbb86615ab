/*
 * Checks moving a node up or down among its siblings, and the clean-up of pasted table text.
 * NodeUP and NodeDown reach the tree only through the callbacks in SiblingOps, so a small owning
 * tree is enough to drive them. The fixture's moveBefore also logs each node it takes out, which
 * lets the tests tell which of two swapped nodes was moved. The clipboard cases are independent of
 * the tree: each rewrites a string in place and compares the result.
 */
#include "public_var.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A plain tree standing in for a tree control: nodes own their children.
struct Node {
    QString name;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    // Nodes are allocated one by one, so the returned pointer stays valid when the vector grows or
    // the node moves to another place.
    Node* add(const QString& n)
    {
        children.push_back(std::make_unique<Node>());
        children.back()->name = n;
        children.back()->parent = this;
        return children.back().get();
    }
    // Searches the parent's children by address. The root has no parent, so this must not be
    // called on it.
    int index() const
    {
        for (size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i].get() == this)
                return int(i);
        return -1;
    }
    // Writes a node's children in brackets after its name, as in a,b(b1,b2),c, so a subtree lost
    // in a move shows in the string.
    QString names() const
    {
        QStringList l;
        for (const auto& c : children)
            l << (c->children.empty() ? c->name : c->name + "(" + c->names() + ")");
        return l.join(',');
    }
};

class NodeMoveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = root.add("a");
        b = root.add("b");
        c = root.add("c");
        b->add("b1");
        b->add("b2");
        ops.prevSibling = [](Node* n) -> Node* {
            const int i = n->index();
            return i > 0 ? n->parent->children[i - 1].get() : nullptr;
        };
        ops.nextSibling = [](Node* n) -> Node* {
            const int i = n->index();
            return i + 1 < int(n->parent->children.size()) ? n->parent->children[i + 1].get() : nullptr;
        };
        ops.moveBefore = [this](Node* n, Node* before) {
            detached.push_back(n->name);
            auto& from = n->parent->children;
            // The position is taken while the slot still holds the node; once ownership is moved
            // out, index() would no longer find it.
            const int at = n->index();
            std::unique_ptr<Node> owned = std::move(from[at]);
            from.erase(from.begin() + at);
            auto& to = before->parent->children;
            n->parent = before->parent;
            // The target's index is read after the erase. Moving a before c in a,b,c needs index
            // 1; read earlier it would be 2, and a would land behind c.
            to.insert(to.begin() + before->index(), std::move(owned));
        };
    }
    Node root;
    Node *a, *b, *c;
    TPublicVar::SiblingOps<Node*> ops;
    QStringList detached;
};

}  // namespace

TEST_F(NodeMoveTest, UpAndDownSwapWithASiblingKeepingChildren)
{
    EXPECT_TRUE(TPublicVar::NodeUP(b, ops));
    EXPECT_EQ(root.names(), "b(b1,b2),a,c");
    EXPECT_EQ(detached, QStringList{"b"});

    detached.clear();
    EXPECT_TRUE(TPublicVar::NodeDown(b, ops));
    EXPECT_EQ(root.names(), "a,b(b1,b2),c");
    EXPECT_EQ(detached, QStringList{"a"});  // the node below moved; b itself stayed attached
    EXPECT_EQ(b->parent, &root);
}

TEST_F(NodeMoveTest, EndsAndNoNodeMoveNothing)
{
    EXPECT_FALSE(TPublicVar::NodeUP(a, ops));
    EXPECT_FALSE(TPublicVar::NodeDown(c, ops));
    // b1 is the first child, so it stays put although its parent has a sibling above: a move does
    // not leave the parent.
    EXPECT_FALSE(TPublicVar::NodeUP(b->children[0].get(), ops));
    EXPECT_FALSE(TPublicVar::NodeDown(b->children[1].get(), ops));
    // The node type is spelled out because it cannot be deduced from nullptr.
    EXPECT_FALSE(TPublicVar::NodeUP<Node*>(nullptr, ops));
    EXPECT_FALSE(TPublicVar::NodeDown<Node*>(nullptr, ops));
    EXPECT_EQ(root.names(), "a,b(b1,b2),c");
    EXPECT_TRUE(detached.isEmpty());
    // Inside a subtree the moves stay among the node's own siblings.
    EXPECT_TRUE(TPublicVar::NodeDown(b->children[0].get(), ops));
    EXPECT_EQ(root.names(), "a,b(b2,b1),c");
}

TEST(ZhenglistrFromClipboard, TrailingEmptyCellsLineFeedsAndRowEnds)
{
    const QString marker = QString::fromUtf8("*&^%#*");
    // A row end becomes a lone CR. When the next row starts with a tab, up to six tabs before the
    // row end are dropped and CR LF is written instead.
    struct Case {
        QString in;
        QString out;
    } const cases[] = {
        {"a\t\t\r\n\tb", "a\r\n\tb"},
        {"a\t\r\n\tb", "a\r\n\tb"},
        {"a\r\nb", "a\rb"},
        {"a\r\nx\ny", "a\rxy"},                          // line break inside a cell
        // Rows ended by LF (Linux) or CR alone: each line a row.
        {"10\n20\n30\n", "10\r20\r30\r"},
        {"10\r20\r30", "10\r20\r30"},
        {"a\t\t\n\tb\nc", "a\r\n\tb\rc"},
        {"a\t\r\nb", "a\t\rb"},                          // next row does not start empty
        {"a" + QString(6, '\t') + "\r\n\tb", "a\r\n\tb"},
        {"a" + QString(7, '\t') + "\r\n\tb", "a\t\r\n\tb"},  // tabs beyond six remain
        {"1\t2\r\n3\t4\r\n", "1\t2\r3\t4\r"},
        {"", ""},
        // Text that holds what a marker could look like comes out as it went in.
        {"1" + marker + "2", "1" + marker + "2"},
        {marker + "\t\r\n\tb", marker + "\r\n\tb"},
        {QString(QChar(0xE000)) + "\t\r\n\t" + QChar(0xE001), QString(QChar(0xE000)) + "\r\n\t" + QChar(0xE001)},
    };
    for (const Case& c : cases) {
        QString s = c.in;
        TPublicVar::ZhenglistrFromClipboard(s);
        EXPECT_EQ(s, c.out) << c.in.toStdString();
    }
}
