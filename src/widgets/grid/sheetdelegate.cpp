#include "widgets/grid/sheetdelegate.h"

#include "widgets/grid/sheetgrid.h"
#include "widgets/wholetext.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace {
const char* kOriginalText = "sheetOriginalText";

// The room between a cell's lines and its text.
constexpr int CellLeftPadding = 2;
constexpr int CellTopPadding = 1;
constexpr int CellRightPadding = 3;
constexpr int CellBottomPadding = 2;

// A text going on over more lines: between words where it has blanks, else anywhere.
QTextOption wrapOption(Qt::Alignment align) {
    QTextOption option(align);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}
} // namespace

SheetDelegate::SheetDelegate(SheetGrid* grid, bool paintsEditor)
    : QStyledItemDelegate(grid), m_grid(grid), m_editing(paintsEditor) {}

void SheetDelegate::drawCell(QPainter* painter, const QRect& rect, const SheetModel& model, int row,
                             int col, const QColor& back, const QColor& line, const QFont& font,
                             const QColor& textColor, qreal lineWidth, bool wrap) {
    painter->save();
    painter->fillRect(rect, back);
    QFont f = font;
    if (model.isBold(row, col))
        f.setBold(true);
    painter->setFont(f);
    painter->setPen(textColor);
    const QRect textRect = rect.adjusted(CellLeftPadding, CellTopPadding, -CellRightPadding,
                                         -CellBottomPadding);
    const Qt::Alignment align = model.alignment(row, col);
    const QString text = model.displayText(row, col);
    // A text wider than its cell is cut at the cell's edge, as in a spreadsheet.
    painter->setClipRect(rect);
    if (wrap) {
        painter->drawText(QRectF(textRect), text, wrapOption(align));
    } else {
        int flags = int(align);
        if (!text.contains(QLatin1Char('\n')))
            flags |= Qt::TextSingleLine;
        painter->drawText(textRect, flags, text);
    }
    painter->setPen(QPen(line, lineWidth));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->restore();
}

qreal SheetDelegate::wrappedCellHeight(const QString& text, const QFont& font, int cellWidth) {
    const qreal width = std::max(1, cellWidth - CellLeftPadding - CellRightPadding);
    QTextLayout layout(text, font);
    layout.setTextOption(wrapOption(Qt::AlignLeft));
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return std::ceil(height) + CellTopPadding + CellBottomPadding + 1;
}

void SheetDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const SheetModel& model = *m_grid->sheetModel();
    const int row = index.row();
    const int col = index.column();
    const SheetColors& colors = m_grid->colors();
    const bool fixed = model.isFixed(row, col);
    QColor back = colors.cellBack;
    if (fixed)
        back = colors.fixedBack;
    else if (option.state & QStyle::State_Selected)
        back = colors.selectionBack;
    else if ((row - model.fixedRows()) % 2 == 1)
        back = colors.alternateBack;
    const QColor textColor = option.palette.color(QPalette::Text);
    drawCell(painter, option.rect, model, row, col, back, fixed ? colors.fixedGrid : colors.grid,
             option.font, textColor);

    if (m_editing && m_grid->showFocusRect() && !fixed && m_grid->hasFocus() &&
        index == m_grid->currentIndex()) {
        painter->save();
        painter->setPen(QPen(colors.border.darker(140), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
        painter->restore();
    }
}

QWidget* SheetDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                     const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    keepTextWhole(editor);
    editor->setFrame(false);
    editor->setAlignment(m_grid->sheetModel()->alignment(index.row(), index.column()) &
                         Qt::AlignHorizontal_Mask);
    editor->setProperty(kOriginalText, index.data(Qt::EditRole));
    editor->setAccessibleName(
        m_grid->sheetModel()->headerData(index.column(), Qt::Horizontal).toString());
    const QPersistentModelIndex persistent(index);
    SheetGrid* grid = m_grid;
    // Every change of the editor's text reaches the cell at once, as the user's change,
    // whichever way it came: typed, pasted, or written through the accessibility
    // interface (which sets the text without textEdited). So a check on leaving, and
    // whatever closes the editor, always find the text the editor shows. The editor
    // following the cell (setEditorData) changes nothing, its text being the cell's.
    connect(editor, &QLineEdit::textChanged, grid, [grid, persistent](const QString& text) {
        if (persistent.isValid())
            grid->sheetModel()->setTextAsUser(persistent.row(), persistent.column(), text);
    });
    m_grid->editorOpened(editor, index);
    return editor;
}

void SheetDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line)
        return;
    const QString text = index.data(Qt::EditRole).toString();
    if (line->text() != text) // an unchanged text keeps the cursor where it is
        line->setText(text);
}

void SheetDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                 const QModelIndex& index) const {
    // The model already holds every change of the editor's text; this only catches a
    // text it could not take then.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        if (model->data(index, Qt::EditRole).toString() != line->text())
            model->setData(index, line->text(), Qt::EditRole);
}

void SheetDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    m_grid->editorClosed(editor);
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool SheetDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QLineEdit*>(object);
    if (!editor || m_grid->isForwardingFiltered())
        return QStyledItemDelegate::eventFilter(object, event);

    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_grid->handleEnter();
            return true;
        case Qt::Key_Escape: {
            // Give the cell its text from before the edit back, as the user's change.
            const QString original = editor->property(kOriginalText).toString();
            if (m_grid->m_editorIndex.isValid() && editor == m_grid->m_editor)
                m_grid->sheetModel()->setTextAsUser(m_grid->m_editorIndex.row(),
                                                    m_grid->m_editorIndex.column(), original);
            return QStyledItemDelegate::eventFilter(object, event);
        }
        default:
            break;
        }
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isPrint()) {
            const QString filtered = m_grid->filterTyped(text);
            if (filtered == text)
                return QStyledItemDelegate::eventFilter(object, event);
            if (!filtered.isEmpty()) {
                QKeyEvent changed(QEvent::KeyPress, Qt::Key_unknown, key->modifiers(), filtered);
                m_grid->m_forwardingFiltered = true;
                QCoreApplication::sendEvent(editor, &changed);
                m_grid->m_forwardingFiltered = false;
            }
            return true;
        }
    } else if (event->type() == QEvent::InputMethod) {
        auto* im = static_cast<QInputMethodEvent*>(event);
        const QString commit = im->commitString();
        if (!commit.isEmpty()) {
            const QString filtered = m_grid->filterTyped(commit);
            if (filtered != commit) {
                QInputMethodEvent changed(im->preeditString(), im->attributes());
                changed.setCommitString(filtered, im->replacementStart(), im->replacementLength());
                m_grid->m_forwardingFiltered = true;
                QCoreApplication::sendEvent(editor, &changed);
                m_grid->m_forwardingFiltered = false;
                return true;
            }
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
