// Rows recognised by the Excel bill import go into the bill tree through ImportExcelTree.

#include "import_excel.h"
#include "items_fixture.h"

TEST_F(ItemsTest, ImportedExcelRowsBecomeBillsWithTheirLevels)
{
    standard();
    TMainItem::AddMainItem(conn, pc, *tree, false);
    tree->setFocused(find(*tree, "3"));

    TImportExcel imp;
    imp.pasteText(QStringLiteral("101\t通则\t\r\n101-1\t保险费 桥'A\t2*3\r\n-a\t一切险\t见图纸\r\n102\t管理\t4\r\n"));
    imp.setRole(TImportRole::编号, 1);
    imp.setRole(TImportRole::名称, 2);
    imp.setRole(TImportRole::量计算式, 3);
    ASSERT_TRUE(imp.recognizeLevels());
    AryPitem rows = imp.result();
    ASSERT_EQ(rows.size(), 4u);

    TMainItem::ImportExcelTree(conn, *tree, rows, false, pc, QStringLiteral("x.NGL"), 2, 2, true);
    // Beside the focused bill 3, in the workbook's order: 101 (6) with 101-1 (7) and its suffix
    // row -a (8), then 102 (9) right after 101's rows.
    EXPECT_EQ(shape(*tree).toStdString(), "1:0 2:1 3:1 6:1 7:2 8:3 9:1 4:1 5:0");
    EXPECT_EQ(one("select group_concat(编号||'/'||名称||'/'||工程量||'/'||PARENT_ID, ';') from "
                  "(select * from 项目清单表 where item_code>5 order by item_code)"),
              QStringLiteral("101/通则/0.0/1;101-1/保险费 桥'A/6.0/6;-a/一切险/0.0/7;102/管理/4.0/1"));
    expectInStep(*tree, false);
}
