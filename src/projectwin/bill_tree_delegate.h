#pragma once
// How the bill tree shows its cells: numbers right-aligned at the project's places with 0 shown
// empty, the row colours by level and kind (清单配色.db), the limit-price warning colours, the
// focused row and the colour marks of the names; and the editors of its columns. Painting reads
// the places and colours kept here and in the program-wide colour variables, never the database.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmapCache>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>

class TTreeNode;
class TItemTreeModel;

// Places of the shown numbers (the window's LEN_ fields as integers) and the limit-price ratios.
struct TBillTreeLook {
    int LEN_QD_数量 = 2, LEN_QD_综合单价 = 2, LEN_QD_金额 = 2, 总造价_LEN = 2;
    int LEN_DE_工程量 = 3, LEN_DE_建安单价 = 2, LEN_DE_各项费用 = 2;
    double 限价提示比例1 = 92, 限价提示比例2 = 99;
};

class TBillTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TBillTreeDelegate(TItemTreeModel* model, QObject* parent = nullptr);
    // The pictures of this tree's cells leave the program-wide pixmap cache with the tree.
    ~TBillTreeDelegate() override;

    TBillTreeLook look;
    QStringList UnitItems;  // drop-down of 单位
    // The button of 代号 and 取费类别 was pressed on a row.
    std::function<void(TTreeNode*, const QString& column)> onButton;
    // Called with each plain text editor the delegate makes (the quota-number drop-down of the
    // 编号 cell is added through it).
    std::function<void(QWidget* editor, const QModelIndex&)> onPlainEditor;

    // The text a number cell shows ("" for 0), or the cell's text for other columns.
    static QString DisplayText(const TTreeNode* n, const QString& column, const TBillTreeLook& look);
    static bool IsNumberColumn(const QString& column);
    // Background and text colour of a cell (the drawing rules); false: the view's own.
    static bool CellColours(const TTreeNode* n, const QString& column, const TBillTreeLook& look, bool focused,
                            QColor* bg, QColor* fg);

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // The pixmap cache's handles of the cell pictures this tree has kept (some may have been
    // pushed out of the cache since).
    QList<QPixmapCache::Key> keptPictures() const { return m_pictures.values(); }

private:
    QString columnName(const QModelIndex& index) const;
    TItemTreeModel* m_model;
    // The font of the cells last painted and its key, for the keys of the kept cell pictures.
    mutable QFont m_keyFont;
    mutable QString m_fontKey;
    // The cell pictures by what each follows from. They live in the program-wide pixmap cache,
    // which bounds their room and pushes out the least used, and they go with this tree: the
    // cache would otherwise hold the pictures of a closed project's cells for the session.
    mutable QHash<QString, QPixmapCache::Key> m_pictures;
    // The number of handles after the last sweep of those the cache has pushed out.
    mutable qsizetype m_picturesSwept = 0;
};
