// The vertical editor grid shared by the parameter pages.
#include "property_grid.h"
#include "test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

namespace {

TEST(FeePropertyGridWindowTest, ProgramValuesAreSilentUserEditsAreConfirmedOnce)
{
    TPropertyGrid g;
    g.addCategory("cat", "分类");
    g.addRow("list", "列表", TPropertyGrid::FixedList);
    g.addRow("free", "里程", TPropertyGrid::EditableList, "list");
    g.addRow("text", "文本", TPropertyGrid::Ellipsis);
    QList<QStringList> changed, validated;
    int button = 0;
    QObject::connect(&g, &TPropertyGrid::valueChanged, [&](const QString& n, const QString& v) { changed << QStringList{n, v}; });
    QObject::connect(&g, &TPropertyGrid::validated, [&](const QString& n, const QString& v) { validated << QStringList{n, v}; });
    QObject::connect(&g, &TPropertyGrid::buttonClicked, [&](const QString&) { ++button; });

    g.setItems("list", {"甲", "乙"});
    g.setValue("list", "丙");  // a stored value the list lacks is still shown
    EXPECT_EQ(g.value("list"), "丙");
    g.setValue("free", "12");
    g.setValue("text", "x");
    EXPECT_EQ(changed.count() + validated.count(), 0);

    EXPECT_FALSE(g.commitText("list", "丁"));  // a fixed list takes only its entries
    EXPECT_TRUE(g.commitText("list", "乙"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][1], "乙");
    EXPECT_TRUE(g.commitText("list", "乙"));  // unchanged: no second signal
    EXPECT_EQ(changed.count(), 1);

    // the user's pick arrives once the combo's own signal has returned
    auto* combo = qobject_cast<QComboBox*>(g.editor("list"));
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    EXPECT_EQ(changed.count(), 1);
    QApplication::processEvents();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[1][1], "甲");

    auto* free = qobject_cast<QComboBox*>(g.editor("free"));
    free->setEditText("15");
    emit free->lineEdit()->editingFinished();
    emit free->lineEdit()->editingFinished();  // focus-out after return: still one
    QApplication::processEvents();
    ASSERT_EQ(validated.count(), 1);
    EXPECT_EQ(validated[0][0], "free");
    EXPECT_EQ(validated[0][1], "15");

    auto* b = g.findChild<QWidget*>("textButton");
    ASSERT_TRUE(b);
    QMetaObject::invokeMethod(b, "click");
    EXPECT_EQ(button, 1);

    g.setRowVisible("cat", false);
    EXPECT_FALSE(g.isRowVisible("cat"));
    EXPECT_TRUE(g.isRowVisible("free"));
    EXPECT_EQ(g.rowNames(), QStringList({"cat", "list", "free", "text"}));
}

}  // namespace
