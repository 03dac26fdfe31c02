#pragma once

#include <QStyledItemDelegate>

class SheetGrid;
class SheetModel;
struct SheetColors;

// SheetDelegate draws the cells of a SheetGrid (header and data colours, grid lines,
// the current cell's frame) and runs its line editors: an edit reaches the model with
// every keystroke, typed characters pass the grid's key handler first, and Enter and
// Escape are the grid's.
class SheetDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // paintsEditor is false for the frozen header view, which never edits.
    SheetDelegate(SheetGrid* grid, bool paintsEditor);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // Draws one cell: background, text and its right and bottom grid lines. Shared
    // with the printout. With `wrap`, a text wider than the cell goes on over more lines
    // (wrappedTextHeight tells how high they are); otherwise it is cut at the cell's edge.
    static void drawCell(QPainter* painter, const QRect& rect, const SheetModel& model, int row,
                         int col, const QColor& back, const QColor& line, const QFont& font,
                         const QColor& textColor, qreal lineWidth = 0, bool wrap = false);
    // The height a cell of the given width needs for its text drawn with `wrap`, its
    // margins included.
    static qreal wrappedCellHeight(const QString& text, const QFont& font, int cellWidth);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    SheetGrid* m_grid;
    bool m_editing;
};
