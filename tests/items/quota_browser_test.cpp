// The quota-library browser on the headless tree: chapters, machine and mix classes, groups
// filled on their first expansion, the search, the resource panel, locating a quota, and
// libraries that cannot be used.

#include "load_de_and_qd.h"
#include "quota_library_fixture.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

namespace {

// Every row as "caption/level", in depth-first order; a group still to be filled ends in "+".
QString outline(TTreeList& t)
{
    QStringList out;
    for (TTreeNode* n : t.rows())
        out << n->text(QStringLiteral("CAPTION")) + QLatin1Char('/') + QString::number(n->level()) +
                   (n->childrenPending() ? QStringLiteral("+") : QString());
    return out.join(QStringLiteral(" | "));
}

QStringList captions(TTreeList& t, TTreeNode* parent = nullptr)
{
    QStringList out;
    const int n = parent ? parent->childCount() : t.topCount();
    for (int i = 0; i < n; ++i)
        out << (parent ? parent->child(i) : t.top(i))->text(QStringLiteral("CAPTION"));
    return out;
}

TTreeNode* byCaption(TTreeList& t, const QString& caption)
{
    for (TTreeNode* n : t.rows())
        if (n->text(QStringLiteral("CAPTION")) == caption)
            return n;
    return nullptr;
}

class QuotaBrowser : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        dir = ownQuotaLibraryFolder(programDir(), testDataFolder());
        makeSmallQuotaLibrary(dir + QStringLiteral("/预算'库.mdb"));
        TloadDeAndQD::BindExpand(conn, *tree);
    }
    QStringList folder() const { return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }
    QString dir;
    db::Connection conn;
    std::unique_ptr<TTreeList> tree = TloadDeAndQD::MakeTreeDe();
};

TEST_F(QuotaBrowser, ChaptersThenMachineAndMixClasses)
{
    ASSERT_TRUE(TloadDeAndQD::AddDeZJAndDe(conn, *tree, QStringLiteral("预算'库.mdb"), true));
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(conn.userName(), TloadDeAndQD::LibraryPath(QStringLiteral("预算'库.mdb")));
    // Chapters by level and order; the chapter whose parent is missing is a root; the first
    // root is open, every other group waits for its first expansion.
    EXPECT_EQ(outline(*tree), QStringLiteral("路基工程/0 | 土方/1+ | 桥'A 石方/1+ | 路面工程/0+ | 基层/1+ | 孤立章/0+ | "
                                             "土石方工程机械/0+ | 路面工程机械/0+ | 混凝土/0+ | 普通混凝土/1+"));
    EXPECT_TRUE(tree->first()->expanded());
    EXPECT_FALSE(byCaption(*tree, QStringLiteral("路面工程"))->expanded());
    EXPECT_EQ(byCaption(*tree, QStringLiteral("土石方工程机械"))->text(QStringLiteral("cxTreeListIsJX")), "JX");
    EXPECT_EQ(byCaption(*tree, QStringLiteral("普通混凝土"))->text(QStringLiteral("ZJ_CODE")), "2");

    // Without the branches only the chapters.
    std::unique_ptr<TTreeList> plain = TloadDeAndQD::MakeTreeDe();
    ASSERT_TRUE(TloadDeAndQD::AddDeZJAndDe(conn, *plain, QStringLiteral("预算'库.mdb"), false));
    EXPECT_EQ(plain->topCount(), 3);
}

TEST_F(QuotaBrowser, GroupsAreFilledOnTheirFirstExpansion)
{
    ASSERT_TRUE(TloadDeAndQD::AddDeZJAndDe(conn, *tree, QStringLiteral("预算'库.mdb"), true));
    TTreeNode* earth = byCaption(*tree, QStringLiteral("土方"));
    EXPECT_FALSE(earth->hasChildren());
    earth->expand();
    // By code key: 1-1-2 before 1-1-10.
    EXPECT_EQ(captions(*tree, earth), (QStringList{"[1-1-1] 人工挖运土方--1000m3", "[1-1-2] 人工挖土方--1000m3",
                                                   "[1-1-10] 挖掘机挖装土方--1000m3"}));
    TTreeNode* q = earth->child(0);
    EXPECT_EQ(q->text(QStringLiteral("DE_NO")), "318");
    EXPECT_EQ(q->text(QStringLiteral("ZJ_CODE")), "11");
    EXPECT_EQ(q->text(QStringLiteral("DE_CODE")), "1-1-1");
    EXPECT_EQ(q->text(QStringLiteral("GZNR")), "挖、运、卸");
    EXPECT_EQ(q->text(QStringLiteral("DYFW")), "适用于短运");
    EXPECT_EQ(q->text(QStringLiteral("FZ")), "运距20m");
    EXPECT_FALSE(q->childrenPending());
    // Filled once: closing and opening again adds nothing.
    earth->collapse();
    earth->expand();
    EXPECT_EQ(earth->childCount(), 3);

    // A chapter with sub-chapters never gets quotas of its own (2-0-1 stays out).
    TTreeNode* road = byCaption(*tree, QStringLiteral("路面工程"));
    road->expand();
    EXPECT_EQ(captions(*tree, road), QStringList{"基层"});
    // The orphan chapter is filled like any other; so are the name with a quote and the classes.
    byCaption(*tree, QStringLiteral("孤立章"))->expand();
    EXPECT_EQ(captions(*tree, byCaption(*tree, QStringLiteral("孤立章"))), QStringList{"[2-9-1] 孤立定额--m3"});
    byCaption(*tree, QStringLiteral("桥'A 石方"))->expand();
    EXPECT_EQ(captions(*tree, byCaption(*tree, QStringLiteral("桥'A 石方"))), QStringList{"[1-2-1] 桥'A 石方开炸--1000m3"});
    TTreeNode* jx = byCaption(*tree, QStringLiteral("土石方工程机械"));
    jx->expand();
    EXPECT_EQ(captions(*tree, jx), (QStringList{"[1001] 1.0m3以内单斗挖掘机--台班", "[1002] 75kW以内履带式推土机--台班"}));
    EXPECT_EQ(jx->child(0)->text(QStringLiteral("DE_CODE")), "1001");
    EXPECT_EQ(jx->child(0)->text(QStringLiteral("cxTreeListIsJX")), "JX");
    TTreeNode* mixes = byCaption(*tree, QStringLiteral("普通混凝土"));
    mixes->expand();
    EXPECT_EQ(captions(*tree, mixes), QStringList{"[C30-32.5-4] C30水泥混凝土--m3"});
    EXPECT_EQ(mixes->child(0)->text(QStringLiteral("DE_CODE")), "5");
    EXPECT_EQ(mixes->child(0)->text(QStringLiteral("cxTreeListIsJX")), "HNT");
    // An empty machine class loses its pending mark and shows no children.
    TTreeNode* empty = byCaption(*tree, QStringLiteral("路面工程机械"));
    empty->expand();
    EXPECT_FALSE(empty->hasChildren());
    EXPECT_FALSE(empty->childrenPending());
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(QuotaBrowser, ChoosingTheLoadedLibraryRebuildsTheTreeFromMemory)
{
    ASSERT_TRUE(TloadDeAndQD::AddDeZJAndDe(conn, *tree, QStringLiteral("预算'库.mdb"), true));
    byCaption(*tree, QStringLiteral("土方"))->expand();
    const QString before = outline(*tree);
    // The file changes on disk; choosing it again does not read it again.
    {
        db::Connection f = db::Connection::open(dir + QStringLiteral("/预算'库.mdb"), db::OpenMode::ReadWrite,
                                                UConst::DePsw1.toUtf8());
        f.exec(QStringLiteral("insert into STA_D_ZJ values(318, 3, '新章', 9, 1, -1)"));
    }
    ASSERT_TRUE(TloadDeAndQD::AddDeZJAndDe(conn, *tree, QStringLiteral("预算'库.mdb"), true));
    EXPECT_EQ(byCaption(*tree, QStringLiteral("新章")), nullptr);
    // Filled groups are dropped: 土方 waits for its expansion again.
    EXPECT_NE(outline(*tree), before);
    EXPECT_TRUE(byCaption(*tree, QStringLiteral("土方"))->childrenPending());
    EXPECT_FALSE(byCaption(*tree, QStringLiteral("土方"))->hasChildren());
}

TEST_F(QuotaBrowser, SearchFindsCodeNameOrChapterLiterally)
{
    ASSERT_TRUE(TloadDeAndQD::AddDeZJAndDe(conn, *tree, QStringLiteral("预算'库.mdb"), true));
    auto found = TloadDeAndQD::MakeTreeDe(QStringLiteral("TreeFindDe"));
    const auto codes = [&] {
        QStringList out;
        for (TTreeNode* n : found->rows())
            out << n->text(QStringLiteral("DE_CODE"));
        return out.join(QLatin1Char(' '));
    };
    struct Case {
        const char* text;
        const char* codes;
    };
    const Case cases[] = {
        {"土方", "1-1-1 1-1-2 1-1-10"},   // the chapter's name, sorted by code key
        {" 1-1-1 ", "1-1-1 1-1-10"},      // trimmed; the code contains it
        {"桥'A", "1-2-1"},                // bound, quote and all
        {"混凝土", "2-1-1"},              // the quota's name
        {"孤立", "2-9-1"},
        {"%", ""},                        // taken literally
        {"1_1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TloadDeAndQD::FindDe(conn, *found, QString::fromUtf8(c.text));
        EXPECT_EQ(codes(), QString::fromUtf8(c.codes));
        EXPECT_EQ(found->topCount(), found->count());  // a flat list
        EXPECT_EQ(found->focused(), found->first());
    }
    TloadDeAndQD::FindDe(conn, *found, QStringLiteral("土方"));
    EXPECT_EQ(found->first()->text(QStringLiteral("CAPTION")), "[1-1-1] 人工挖运土方--1000m3");
    // Blanks only: the list keeps its rows.
    TloadDeAndQD::FindDe(conn, *found, QStringLiteral("   "));
    EXPECT_EQ(codes(), "1-1-1 1-1-2 1-1-10");
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(QuotaBrowser, ResourcePanelListsTheLinesOfQuotasMachinesAndMixes)
{
    ASSERT_TRUE(TloadDeAndQD::AddDeZJAndDe(conn, *tree, QStringLiteral("预算'库.mdb"), true));
    auto rcj = TloadDeAndQD::MakeTreeDeRCJ();
    const auto rows = [&] {
        QStringList out;
        for (TTreeNode* n : rcj->rows())
            out << QStringList{n->text(QStringLiteral("XIAO_CODE")), n->text(QStringLiteral("XIAO_TYPE")),
                               n->text(QStringLiteral("数量")), n->text(QStringLiteral("单位")),
                               n->text(QStringLiteral("编号")), n->text(QStringLiteral("名称"))}
                       .join(QLatin1Char(','));
        return out;
    };
    // Without alternatives: no header row.
    TloadDeAndQD::AddDeRCJ(conn, *rcj, QStringLiteral("318"), QStringLiteral("11"), QStringLiteral("1-1-1"), {});
    EXPECT_EQ(rows(), QStringList{"1,RG,181.20000,工日,1,人工"});
    // With a one-of-many conversion: its alternatives after the header "以下为多选一".
    TloadDeAndQD::AddDeRCJ(conn, *rcj, QStringLiteral("318"), QStringLiteral("11"), QStringLiteral("1-1-2"), {});
    EXPECT_EQ(rows(), (QStringList{"1,RG,150.00000,工日,1,人工", "1001,JX,0.50000,台班,1001,1.0m3以内单斗挖掘机",
                                   ",,,,,以下为多选一", "1001,JX,0.50000,台班,1001,1.0m3以内单斗挖掘机",
                                   "1002,JX,0.45000,台班,1002,75kW以内履带式推土机"}));
    // A concrete quota: its mix line is listed with the mix's name.
    TloadDeAndQD::AddDeRCJ(conn, *rcj, QStringLiteral("318"), QStringLiteral("22"), QStringLiteral("2-1-1"), {});
    EXPECT_EQ(rows(), (QStringList{"1,RG,20.00000,工日,1,人工", "5,HNT,10.20000,m3,C30-32.5-4,C30水泥混凝土",
                                   "832,CL,4.08000,t,832,32.5级水泥"}));
    // A machine: its shift-cost lines.
    TloadDeAndQD::AddDeRCJ(conn, *rcj, QStringLiteral("318"), QStringLiteral("1"), QStringLiteral("1001"),
                           QStringLiteral("JX"));
    EXPECT_EQ(rows(), (QStringList{"2001,JSX,500.00000,元,2001,折旧费", "1,RG,2.00000,工日,1,人工"}));
    EXPECT_EQ(rcj->first()->text(QStringLiteral("DE_CODE")), "1001");
    // A mix: its materials, as kind CL.
    TloadDeAndQD::AddDeRCJ(conn, *rcj, QStringLiteral("318"), QStringLiteral("2"), QStringLiteral("5"),
                           QStringLiteral("HNT"));
    EXPECT_EQ(rows(), (QStringList{"832,CL,0.40000,t,832,32.5级水泥", "899,CL,0.50000,m3,899,中(粗)砂"}));
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(QuotaBrowser, LocatingAQuotaOpensItsChapterAndFocusesIt)
{
    ASSERT_TRUE(TloadDeAndQD::AddDeZJAndDe(conn, *tree, QStringLiteral("预算'库.mdb"), true));
    TTreeNode* ch = TloadDeAndQD::LocatDe(conn, *tree, QStringLiteral("2-1-1"));
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->text(QStringLiteral("CAPTION")), "基层");
    EXPECT_TRUE(ch->expanded());
    EXPECT_TRUE(ch->parent()->expanded());
    ASSERT_TRUE(tree->focused());
    EXPECT_EQ(tree->focused()->text(QStringLiteral("DE_CODE")), "2-1-1");
    // Without the fetch handler the chapter is filled all the same.
    tree->onFetchChildren = nullptr;
    ASSERT_TRUE(TloadDeAndQD::AddDeZJAndDe(conn, *tree, QStringLiteral("预算'库.mdb"), true));
    ASSERT_TRUE(TloadDeAndQD::LocatDe(conn, *tree, QStringLiteral("1-1-10")));
    EXPECT_EQ(tree->focused()->text(QStringLiteral("CAPTION")), "[1-1-10] 挖掘机挖装土方--1000m3");
    // A code the library does not hold changes nothing.
    EXPECT_EQ(TloadDeAndQD::LocatDe(conn, *tree, QStringLiteral("9-9-9")), nullptr);
    EXPECT_EQ(tree->focused()->text(QStringLiteral("DE_CODE")), "1-1-10");
}

TEST_F(QuotaBrowser, ALibraryThatCannotBeUsedChangesNothing)
{
    ASSERT_TRUE(TloadDeAndQD::AddDeZJAndDe(conn, *tree, QStringLiteral("预算'库.mdb"), true));
    byCaption(*tree, QStringLiteral("土方"))->expand();
    makeSmallQuotaLibrary(dir + QStringLiteral("/未加密.mdb"), {});
    makeSmallQuotaLibrary(dir + QStringLiteral("/他钥.mdb"), "another key");
    writeTextFile(dir + QStringLiteral("/文本.mdb"), QStringLiteral("not a database at all, just some text"));
    {
        db::Connection c = db::Connection::open(dir + QStringLiteral("/无章.mdb"), db::OpenMode::Create,
                                                UConst::DePsw1.toUtf8());
        c.exec(QStringLiteral("create table de_ce(de_no integer)"));
    }
    makeSmallQuotaLibrary(dir + QStringLiteral("/截断.mdb"));
    {
        QFile f(dir + QStringLiteral("/截断.mdb"));
        ASSERT_TRUE(f.resize(f.size() - 1024));
    }
    const QStringList files = folder();
    const QString shown = outline(*tree);
    for (const char* name : {"未加密.mdb", "他钥.mdb", "文本.mdb", "无章.mdb", "截断.mdb"}) {
        SCOPED_TRACE(name);
        messages().clear();
        const QString file = dir + QLatin1Char('/') + QString::fromUtf8(name);
        const QByteArray hash = fileHash(file);
        EXPECT_FALSE(TloadDeAndQD::AddDeZJAndDe(conn, *tree, QString::fromUtf8(name), true));
        ASSERT_EQ(messages().shown.size(), 1u);
        EXPECT_TRUE(messages().shown[0].text.contains(QString::fromUtf8(name)));
        EXPECT_EQ(outline(*tree), shown);
        EXPECT_EQ(conn.userName(), TloadDeAndQD::LibraryPath(QStringLiteral("预算'库.mdb")));
        EXPECT_EQ(db::toNumber(conn.scalar(QStringLiteral("select count(*) from sta_d_item"))), 7);
        EXPECT_EQ(fileHash(file), hash);
    }
    // A missing file: no message, nothing changes, nothing is created.
    messages().clear();
    EXPECT_FALSE(TloadDeAndQD::AddDeZJAndDe(conn, *tree, QStringLiteral("没有.mdb"), true));
    // So is a name that leads out of the library folder, even to a library.
    EXPECT_FALSE(TloadDeAndQD::AddDeZJAndDe(conn, *tree, QStringLiteral("../定额/未加密.mdb"), true));
    EXPECT_TRUE(messages().shown.empty());
    EXPECT_EQ(outline(*tree), shown);
    EXPECT_EQ(folder(), files);
}

TEST(QuotaBrowserKeys, CodeKeyPadsTheTrailingNumber)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1-1-5", "1-1-0000000005"}, {"2-3-12", "2-3-0000000012"},   {"1-1-9-8", "1-1-9-0000000008"},
        {"12", "0000000012"},        {"1-1-5a", "1-1-5a"},           {"", ""},
        {"B-05", "B-0000000005"},    {"1-123456789012", "1-123456789012"},
    };
    for (const auto& [code, key] : cases)
        EXPECT_EQ(TloadDeAndQD::Formatde_code(QString::fromUtf8(code)), QString::fromUtf8(key)) << code;
    EXPECT_LT(TloadDeAndQD::Formatde_code("1-1-2"), TloadDeAndQD::Formatde_code("1-1-10"));
}

}  // namespace
