#include "create_pro_database.h"
#include "db/database.h"
#include "pro_tables.h"
#include "test_support.h"
#include "update_databse_new.h"

class CreateSchemaTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        conn = db::Connection::memory();
    }
    db::Connection conn;
};

TEST_F(CreateSchemaTest, CreatesTheProjectTablesInSaveOrder)
{
    TCreateProDataBase::CreateProDataBase(conn);
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
    const db::DataSet ds = conn.query("select name from sqlite_master where type='table' order by rowid");
    QStringList names;
    for (int r = 0; r < ds.rowCount(); ++r)
        names << ds.text(r, "name");
    EXPECT_EQ(names, AryTable);
    EXPECT_EQ(AryTable.size(), 23);
}
