// Behaviour of the sheet grid: shape and merges, the header rows that stay in view, the
// change event, the refusable move of the current cell and the key handler.
#include "widgets/grid/sheetgrid.h"

#include "core/packedtable.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// A sheet like the entry sheet: 12 columns, two header rows, a few data rows.
void layOut(SheetGrid& g, int dataRows = 5) {
    g.setCols(12);
    g.setFixedRows(2);
    g.setRows(2 + dataRows);
    g.mergeCells(0, 0, 1, 0);
    g.setCellText(0, 0, QStringLiteral("序号"));
    g.mergeCells(0, 1, 1, 1);
    g.setCellText(0, 1, QStringLiteral("型号规格"));
    g.mergeCells(0, 2, 0, 9);
    g.setCellText(0, 2, QStringLiteral("每 公 里 各 原 料 成 本 消 耗(元)"));
    g.setCellText(1, 2, QStringLiteral("导体"));
    g.setColumnWidth(0, 30);
    g.setColumnWidth(1, 120);
    for (int c = 2; c < 10; ++c)
        g.setColumnWidth(c, 90);
    g.setColumnWidth(10, 60);
    g.setColumnLocked(11, true);
}

QWidget* focusTarget() {
    return QApplication::focusWidget();
}

void type(const QString& text) {
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(focusTarget(), &press);
    }
}

QLineEdit* editor(SheetGrid& g) {
    return g.viewport()->findChild<QLineEdit*>();
}

struct Cell {
    int row;
    int col;
};

} // namespace

class TestSheetGrid : public QObject {
    Q_OBJECT

    SheetGrid* grid = nullptr;

private slots:
    void init();
    void cleanup();

    void mergesRefuseBadRanges_data();
    void mergesRefuseBadRanges();
    void mergedCellsShareOneText();
    void insertAndRemoveKeepMergesAndNumbers();
    void headerRowsStayInViewWhenScrolled();
    void packedRowsReadWriteAndGo();
    void bulkLoadIsOneChangeOfTheModel();
    void suspendedDrawingKeepsTheCursor();

    void userEditsFireChangeProgramWritesDoNot();
    void handlerMayRewriteAndMoveDuringAKeystroke();
    void escapeGivesTheOldTextBack();
    void lockedAndHeaderCellsAreNotEdited();

    void refusedMoveKeepsTheCursor_data();
    void refusedMoveKeepsTheCursor();
    void allowedMoveReportsBothCells();
    void refusedTabOrEnterKeepsTheEditorOpen_data();
    void refusedTabOrEnterKeepsTheEditorOpen();
    void refusedClickReopensTheEditor();
    void programMovesDoNotAsk();
    void doubleClickAfterRefusedPressDoesNothing();
    void messagesOfRefusalsAreQueuedOnce();

    void keyHandlerFiltersTypedCharacters_data();
    void keyHandlerFiltersTypedCharacters();
    void discardedEnterStaysAndInputMethodTextIsFiltered();
    void accessibleTextReachesTheCellOnEveryExit_data();
    void accessibleTextReachesTheCellOnEveryExit();
    void selectingACellIsAMoveOfTheCursor_data();
    void selectingACellIsAMoveOfTheCursor();
};

void TestSheetGrid::init() {
    grid = new SheetGrid;
    layOut(*grid);
    grid->resize(900, 300);
    grid->show();
    QApplication::setActiveWindow(grid);
    QVERIFY(QTest::qWaitForWindowActive(grid));
    grid->setFocus();
    grid->setCurrentCell(2, 1);
}

void TestSheetGrid::cleanup() {
    delete grid;
    grid = nullptr;
}

void TestSheetGrid::mergesRefuseBadRanges_data() {
    QTest::addColumn<int>("r1");
    QTest::addColumn<int>("c1");
    QTest::addColumn<int>("r2");
    QTest::addColumn<int>("c2");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("two data cells") << 3 << 2 << 3 << 3 << true;
    QTest::newRow("overlaps a header merge") << 0 << 8 << 0 << 10 << false;
    QTest::newRow("header row into data rows") << 1 << 10 << 2 << 10 << false;
    QTest::newRow("one cell") << 3 << 3 << 3 << 3 << false;
    QTest::newRow("past the last column") << 3 << 10 << 3 << 12 << false;
    QTest::newRow("corners swapped") << 3 << 5 << 3 << 4 << false;
}

void TestSheetGrid::mergesRefuseBadRanges() {
    QFETCH(int, r1);
    QFETCH(int, c1);
    QFETCH(int, r2);
    QFETCH(int, c2);
    QFETCH(bool, accepted);
    const int before = int(grid->merges().size());
    QCOMPARE(grid->mergeCells(r1, c1, r2, c2), accepted);
    QCOMPARE(int(grid->merges().size()), before + (accepted ? 1 : 0));
}

void TestSheetGrid::mergedCellsShareOneText() {
    // Any cell of a merge reads and writes the merged text; the span is shown as one.
    QCOMPARE(grid->cellText(0, 7), QStringLiteral("每 公 里 各 原 料 成 本 消 耗(元)"));
    QVERIFY(grid->mergeCells(3, 2, 3, 3));
    grid->setCellText(3, 3, QStringLiteral("YJV22"));
    QCOMPARE(grid->cellText(3, 2), QStringLiteral("YJV22"));
    QCOMPARE(grid->columnSpan(3, 2), 2);
    // The cursor never stands inside a merge, only on its first cell.
    grid->setCurrentCell(3, 3);
    QCOMPARE(grid->currentCol(), 2);
    grid->unmergeCell(3, 3);
    QCOMPARE(grid->columnSpan(3, 2), 1);
    QCOMPARE(grid->cellText(3, 3), QString());
}

void TestSheetGrid::insertAndRemoveKeepMergesAndNumbers() {
    QVERIFY(grid->mergeCells(4, 2, 5, 2));
    grid->setCellText(2, 1, QStringLiteral("A"));
    grid->insertRow(2);
    // Header merges stay, the data merge moves down with its rows.
    QVERIFY(grid->merges().contains(CellRange{0, 2, 0, 9}));
    QVERIFY(grid->merges().contains(CellRange{5, 2, 6, 2}));
    QCOMPARE(grid->cellText(3, 1), QStringLiteral("A"));
    // Column 0 numbers the data rows from 1, whatever was inserted.
    QCOMPARE(grid->sheetModel()->displayText(2, 0), QStringLiteral("1"));
    QCOMPARE(grid->sheetModel()->displayText(3, 0), QStringLiteral("2"));
    QCOMPARE(grid->sheetModel()->displayText(1, 0), QStringLiteral("序号"));
    // Removing one row of a two-row merge leaves no merge behind.
    grid->removeRow(5);
    QVERIFY(!grid->merges().contains(CellRange{5, 2, 6, 2}));
    QCOMPARE(grid->rowSpan(5, 2), 1);
    grid->removeRow(2);
    QCOMPARE(grid->cellText(2, 1), QStringLiteral("A"));
    QCOMPARE(grid->dataRowCount(), 4);
}

void TestSheetGrid::headerRowsStayInViewWhenScrolled() {
    grid->appendRows(QList<QStringList>(300, QStringList{QStringLiteral("x")}));
    auto* header = grid->findChild<QTableView*>(QStringLiteral("sheetHeaderRows"));
    QVERIFY(header);
    QVERIFY(header->isVisible());
    QCOMPARE(header->height(), 2 * grid->defaultRowHeight());
    QCOMPARE(header->columnSpan(0, 2), 8);
    QCOMPARE(header->rowSpan(0, 1), 2);
    // The sheet itself hides the header rows, so the cursor never reaches them.
    QVERIFY(grid->isRowHidden(0) && grid->isRowHidden(1) && !grid->isRowHidden(2));
    const QRect before = header->geometry();
    grid->verticalScrollBar()->setValue(200);
    grid->horizontalScrollBar()->setValue(40);
    QCOMPARE(header->geometry(), before);
    QCOMPARE(header->horizontalScrollBar()->value(), 40);
    QVERIFY(grid->viewport()->geometry().top() >= before.bottom());
    // Keys cannot move the cursor into the header rows.
    grid->setCurrentCell(2, 3);
    QTest::keyClick(grid, Qt::Key_Up);
    QCOMPARE(grid->currentRow(), 2);
}

void TestSheetGrid::packedRowsReadWriteAndGo() {
    // Three fields a row: an id the sheet does not show, then a model and a price.
    auto table = std::make_shared<PackedTable>(3);
    for (const char* row : {"7|YJV-3x4|6.60", "8|铠装电缆|", "9|X|1,234.50"})
        for (const QString& field : QString::fromUtf8(row).split('|'))
            table->appendCell(field);
    grid->clearDataRows();
    grid->appendRows(table, 1, 1);
    QCOMPARE(grid->rows(), 5);
    QCOMPARE(grid->cellText(2, 0), QString());
    QCOMPARE(grid->cellText(2, 1), QStringLiteral("YJV-3x4"));
    QCOMPARE(grid->cellText(3, 1), QStringLiteral("铠装电缆"));
    QCOMPARE(grid->cellText(3, 2), QString());
    QCOMPARE(grid->cellText(4, 2), QStringLiteral("1,234.50"));
    QCOMPARE(grid->cellText(4, 3), QString()); // beyond the table's fields
    // A write unpacks only that row; its neighbours keep their texts.
    grid->setCellText(3, 2, QStringLiteral("9.90"));
    QCOMPARE(grid->cellText(3, 1), QStringLiteral("铠装电缆"));
    QCOMPARE(grid->cellText(3, 2), QStringLiteral("9.90"));
    QCOMPARE(grid->cellText(4, 1), QStringLiteral("X"));
    grid->removeRow(2);
    QCOMPARE(grid->cellText(2, 2), QStringLiteral("9.90"));
    QCOMPARE(grid->cellText(3, 1), QStringLiteral("X"));
    grid->clearDataRows();
    QCOMPARE(grid->rows(), 2);
    // A load after the rows went starts from a clean slate.
    grid->appendRows(table, 2, 1);
    QCOMPARE(grid->cellText(2, 1), QStringLiteral("6.60"));
}

void TestSheetGrid::bulkLoadIsOneChangeOfTheModel() {
    QList<QStringList> rows;
    rows.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        rows.append(
            QString(QStringLiteral("M%1\t1\t2\t3\t4\t5\t6\t7\t8\t10\t99")).arg(i).split('\t'));
    QSignalSpy inserted(grid->sheetModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(grid->sheetModel(), &QAbstractItemModel::modelReset);
    grid->setAutoRedraw(false);
    grid->clearDataRows();
    for (const QStringList& r : rows)
        grid->appendRow(r);
    grid->setAutoRedraw(true);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(grid->rows(), 100002);
    QCOMPARE(grid->cellText(100001, 1), QStringLiteral("M99999"));
    QCOMPARE(grid->cellText(100001, 11), QStringLiteral("99"));
    // Outside a suspension a list of rows arrives as one insertion.
    grid->appendRows(rows.mid(0, 1000));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(grid->rows(), 101002);
}

void TestSheetGrid::suspendedDrawingKeepsTheCursor() {
    grid->setCurrentCell(4, 3);
    grid->setAutoRedraw(false);
    QCOMPARE(grid->currentRow(), 4);
    grid->setCellText(4, 3, QStringLiteral("1"));
    grid->setAutoRedraw(true);
    QCOMPARE(grid->currentRow(), 4);
    QCOMPARE(grid->currentCol(), 3);
    // A cursor placed while drawing is suspended is where the sheet resumes.
    grid->setAutoRedraw(false);
    grid->setCurrentCell(5, 1);
    grid->setAutoRedraw(true);
    QCOMPARE(grid->currentRow(), 5);
    QCOMPARE(grid->currentCol(), 1);
}

void TestSheetGrid::userEditsFireChangeProgramWritesDoNot() {
    QSignalSpy changed(grid, &SheetGrid::cellChanged);
    grid->setCurrentCell(2, 2);
    type(QStringLiteral("35"));
    QVERIFY(grid->isEditing());
    // Every keystroke is a change of the cell, seen while the editor is open.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(grid->cellText(2, 2), QStringLiteral("35"));
    QCOMPARE(changed.last(), (QList<QVariant>{2, 2}));

    // The program writes into the cell being edited: the editor follows, no event.
    grid->setCellText(2, 2, QStringLiteral("350"));
    QCOMPARE(editor(*grid)->text(), QStringLiteral("350"));
    QCOMPARE(changed.count(), 2);

    // Leaving the cell commits nothing new.
    QTest::keyClick(focusTarget(), Qt::Key_Tab);
    QCOMPARE(changed.count(), 2);

    // A pick from a list counts as the user's change, once, and only if it changes.
    QVERIFY(grid->setCellTextAsUser(2, 2, QStringLiteral("350*1(导体)")));
    QVERIFY(!grid->setCellTextAsUser(2, 2, QStringLiteral("350*1(导体)")));
    QCOMPARE(changed.count(), 3);

    // Delete empties an editable cell as the user.
    grid->setCurrentCell(2, 2);
    QTest::keyClick(grid, Qt::Key_Delete);
    QCOMPARE(grid->cellText(2, 2), QString());
    QCOMPARE(changed.count(), 4);
}

void TestSheetGrid::handlerMayRewriteAndMoveDuringAKeystroke() {
    // Like the entry sheet: a component typed before the model empties the row and puts
    // the cursor on the model cell, from inside the keystroke's change event.
    connect(grid, &SheetGrid::cellChanged, this, [this](int r, int c) {
        if (c >= 2 && grid->cellText(r, 1).trimmed().isEmpty()) {
            grid->clearRange(r, 2, r, 11);
            grid->setCurrentCell(r, 1);
        }
    });
    grid->setCurrentCell(3, 4);
    type(QStringLiteral("7"));
    QCOMPARE(grid->cellText(3, 4), QString());
    QCOMPARE(grid->currentCol(), 1);
    QVERIFY(!grid->isEditing());
    // Typing goes on in the model cell.
    QTest::qWait(0);
    type(QStringLiteral("A"));
    QCOMPARE(grid->cellText(3, 1), QStringLiteral("A"));
    QCOMPARE(grid->cellText(3, 4), QString());
}

void TestSheetGrid::escapeGivesTheOldTextBack() {
    grid->setCellText(3, 1, QStringLiteral("YJV"));
    grid->setCurrentCell(3, 1);
    QSignalSpy changed(grid, &SheetGrid::cellChanged);
    type(QStringLiteral("Q"));
    QCOMPARE(grid->cellText(3, 1), QStringLiteral("Q"));
    QTest::keyClick(focusTarget(), Qt::Key_Escape);
    QVERIFY(!grid->isEditing());
    QCOMPARE(grid->cellText(3, 1), QStringLiteral("YJV"));
    QCOMPARE(changed.count(), 2);
}

void TestSheetGrid::lockedAndHeaderCellsAreNotEdited() {
    grid->setCurrentCell(2, 11);
    type(QStringLiteral("9"));
    QVERIFY(!grid->isEditing());
    QCOMPARE(grid->cellText(2, 11), QString());
    QVERIFY(grid->isCellLocked(0, 3));
    grid->setRangeLocked(3, 2, 3, 9, true);
    QVERIFY(grid->isCellLocked(3, 5));
    QVERIFY(!(grid->sheetModel()->flags(grid->sheetModel()->index(3, 5)) & Qt::ItemIsEditable));
    QVERIFY(!grid->sheetModel()->setData(grid->sheetModel()->index(3, 5), QStringLiteral("x")));
    // The row-header column is never current: a move there lands on column 1.
    grid->setCurrentCell(4, 0);
    QCOMPARE(grid->currentCol(), 1);
}

void TestSheetGrid::refusedMoveKeepsTheCursor_data() {
    QTest::addColumn<QString>("gesture");
    QTest::newRow("mouse click") << "click";
    QTest::newRow("arrow down") << "down";
    QTest::newRow("arrow right") << "right";
    QTest::newRow("tab") << "tab";
    QTest::newRow("enter") << "enter";
    QTest::newRow("page down") << "pagedown";
}

void TestSheetGrid::refusedMoveKeepsTheCursor() {
    QFETCH(QString, gesture);
    int asked = 0;
    connect(grid, &SheetGrid::leaveCell, this, [&](int r, int c, int, int, bool& cancel) {
        ++asked;
        QCOMPARE(r, 3);
        QCOMPARE(c, 2);
        cancel = true;
    });
    grid->setCurrentCell(3, 2);
    if (gesture == "click") {
        const QRect target = grid->visualRect(grid->sheetModel()->index(5, 4));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, target.center());
    } else {
        const Qt::Key key = gesture == "down"    ? Qt::Key_Down
                            : gesture == "right" ? Qt::Key_Right
                            : gesture == "tab"   ? Qt::Key_Tab
                            : gesture == "enter" ? Qt::Key_Return
                                                 : Qt::Key_PageDown;
        QTest::keyClick(grid, key);
    }
    QCOMPARE(asked, 1);
    QCOMPARE(grid->currentRow(), 3);
    QCOMPARE(grid->currentCol(), 2);
    // Nothing else got selected either.
    const QModelIndexList selected = grid->selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first(), grid->sheetModel()->index(3, 2));
}

void TestSheetGrid::allowedMoveReportsBothCells() {
    QList<QList<int>> asked;
    connect(grid, &SheetGrid::leaveCell, this, [&](int r, int c, int nr, int nc, bool&) {
        asked.append({r, c, nr, nc});
    });
    QSignalSpy rowChanged(grid, &SheetGrid::currentRowChanged);
    grid->setCurrentCell(3, 2);
    QTest::keyClick(grid, Qt::Key_Tab);
    QTest::keyClick(grid, Qt::Key_Down);
    const QRect target = grid->visualRect(grid->sheetModel()->index(6, 5));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, target.center());
    QCOMPARE(asked, (QList<QList<int>>{{3, 2, 3, 3}, {3, 3, 4, 3}, {4, 3, 6, 5}}));
    QCOMPARE(grid->currentRow(), 6);
    QCOMPARE(grid->currentCol(), 5);
    QCOMPARE(rowChanged.count(), 3); // the program's move to row 3 counts too
}

void TestSheetGrid::refusedTabOrEnterKeepsTheEditorOpen_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("tab") << int(Qt::Key_Tab);
    QTest::newRow("enter") << int(Qt::Key_Return);
    QTest::newRow("down") << int(Qt::Key_Down);
}

void TestSheetGrid::refusedTabOrEnterKeepsTheEditorOpen() {
    QFETCH(int, key);
    bool refuse = true;
    QString seen;
    connect(grid, &SheetGrid::leaveCell, this, [&](int r, int c, int, int, bool& cancel) {
        seen = grid->cellText(r, c); // the handler sees the text typed so far
        cancel = refuse;
    });
    grid->setCurrentCell(2, 1);
    type(QStringLiteral("yjv"));
    QTest::keyClick(focusTarget(), Qt::Key(key));
    QCOMPARE(seen, QStringLiteral("yjv"));
    QVERIFY(grid->isEditing());
    QCOMPARE(grid->currentCol(), 1);
    QCOMPARE(editor(*grid)->text(), QStringLiteral("yjv"));
    // Mended and tried again: the cursor moves on.
    refuse = false;
    type(QStringLiteral("2"));
    QTest::keyClick(focusTarget(), Qt::Key(key));
    QCOMPARE(grid->cellText(2, 1), QStringLiteral("yjv2"));
    QVERIFY(grid->currentRow() != 2 || grid->currentCol() != 1);
}

void TestSheetGrid::refusedClickReopensTheEditor() {
    connect(grid, &SheetGrid::leaveCell, this,
            [](int, int, int, int, bool& cancel) { cancel = true; });
    grid->setCurrentCell(2, 1);
    type(QStringLiteral("ab"));
    QVERIFY(grid->isEditing());
    const QRect target = grid->visualRect(grid->sheetModel()->index(4, 4));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, target.center());
    QCOMPARE(grid->currentRow(), 2);
    QVERIFY(grid->isEditing());
    QCOMPARE(editor(*grid)->text(), QStringLiteral("ab"));
}

void TestSheetGrid::programMovesDoNotAsk() {
    int asked = 0;
    connect(grid, &SheetGrid::leaveCell, this, [&](int, int, int, int, bool& cancel) {
        ++asked;
        cancel = true;
    });
    grid->setCurrentCell(3, 2);
    grid->setCurrentCell(6, 10);
    QCOMPARE(asked, 0);
    QCOMPARE(grid->currentRow(), 6);
    QCOMPARE(grid->currentCol(), 10);
}

void TestSheetGrid::doubleClickAfterRefusedPressDoesNothing() {
    bool refuse = true;
    connect(grid, &SheetGrid::leaveCell, this,
            [&](int, int, int, int, bool& cancel) { cancel = refuse; });
    QSignalSpy doubles(grid, &SheetGrid::cellDoubleClicked);
    grid->setCurrentCell(3, 2);
    const QPoint at = grid->visualRect(grid->sheetModel()->index(5, 3)).center();
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(doubles.count(), 0);
    QVERIFY(!grid->isEditing());
    QCOMPARE(grid->currentRow(), 3);

    refuse = false;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(doubles.count(), 1);
    QCOMPARE(doubles.first(), (QList<QVariant>{5, 3}));
    QVERIFY(grid->isEditing());
}

void TestSheetGrid::messagesOfRefusalsAreQueuedOnce() {
    int shown = 0;
    bool insideVeto = false;
    connect(grid, &SheetGrid::leaveCell, this, [&](int, int, int, int, bool& cancel) {
        cancel = true;
        insideVeto = true;
        grid->showLater([&] {
            QVERIFY(!insideVeto);
            ++shown;
        });
        insideVeto = false;
    });
    grid->setCurrentCell(3, 2);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(shown, 0);
    QTRY_COMPARE(shown, 1);
    QTest::keyClick(grid, Qt::Key_Down);
    QTRY_COMPARE(shown, 2);
}

void TestSheetGrid::keyHandlerFiltersTypedCharacters_data() {
    QTest::addColumn<bool>("startEditing");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // The handler below: apostrophe refused everywhere, letters upper-cased in column 1,
    // digits and "." only in column 2.
    QTest::newRow("first key, digits only") << false << "3a'.5"
                                            << "3.5";
    QTest::newRow("in editor, digits only") << true << "1x2"
                                            << "12";
    QTest::newRow("apostrophe alone") << false << "'"
                                      << "";
}

void TestSheetGrid::keyHandlerFiltersTypedCharacters() {
    QFETCH(bool, startEditing);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    connect(grid, &SheetGrid::keyTyped, this, [this](int& code) {
        if (code == '\'')
            code = 0;
        else if (grid->currentCol() == 1)
            code = QChar(code).toUpper().unicode();
        else if (grid->currentCol() == 2 && code != 13 && code != '.' && (code < '0' || code > '9'))
            code = 0;
    });
    grid->setCurrentCell(2, 2);
    if (startEditing)
        grid->editCurrentCell();
    type(typed);
    QCOMPARE(grid->cellText(2, 2), stored);

    grid->setCurrentCell(3, 1);
    type(QStringLiteral("yjv'22"));
    QCOMPARE(grid->cellText(3, 1), QStringLiteral("YJV22"));
}

void TestSheetGrid::discardedEnterStaysAndInputMethodTextIsFiltered() {
    connect(grid, &SheetGrid::keyTyped, this, [this](int& code) {
        if (grid->currentCol() == 2 && code != '.' && (code < '0' || code > '9'))
            code = 0; // Enter included
    });
    grid->setCurrentCell(2, 2);
    type(QStringLiteral("5"));
    QTest::keyClick(focusTarget(), Qt::Key_Return);
    QCOMPARE(grid->currentCol(), 2);
    QVERIFY(grid->isEditing());

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("1二3"));
    QApplication::sendEvent(focusTarget(), &commit);
    QCOMPARE(grid->cellText(2, 2), QStringLiteral("513"));

    // In another column Enter passes and moves to the next cell.
    grid->setCurrentCell(2, 3);
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(grid->currentCol(), 4);
    grid->setEnterKeyBehavior(SheetGrid::EnterKeyBehavior::MoveDown);
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(grid->currentRow(), 3);
    QCOMPARE(grid->currentCol(), 4);
}

void TestSheetGrid::accessibleTextReachesTheCellOnEveryExit_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("exit");
    // A screen reader or an automation tool writes into the open editor through its
    // accessible interface: the value as a whole, or an edit of the text.
    for (const char* way : {"value", "replace"}) {
        QTest::addRow("%s, enter", way) << way << int(Qt::Key_Return);
        QTest::addRow("%s, tab", way) << way << int(Qt::Key_Tab);
        QTest::addRow("%s, down", way) << way << int(Qt::Key_Down);
        QTest::addRow("%s, click", way) << way << 0;
    }
}

void TestSheetGrid::accessibleTextReachesTheCellOnEveryExit() {
    QFETCH(QString, way);
    QFETCH(int, exit);
    QString seen;
    connect(grid, &SheetGrid::leaveCell, this,
            [&](int r, int c, int, int, bool&) { seen = grid->cellText(r, c); });
    QSignalSpy changed(grid, &SheetGrid::cellChanged);
    grid->setCellText(2, 1, QStringLiteral("old"));
    grid->setCurrentCell(2, 1);
    grid->editCurrentCell();
    QLineEdit* line = editor(*grid);
    QVERIFY(line);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(line);
    QVERIFY(access && access->editableTextInterface());
    if (way == "value")
        access->setText(QAccessible::Value, QStringLiteral("YJV22"));
    else
        access->editableTextInterface()->replaceText(0, 3, QStringLiteral("YJV22"));
    QCOMPARE(line->text(), QStringLiteral("YJV22"));
    // The cell has the text at once, as the user's change, as if it had been typed.
    QCOMPARE(grid->cellText(2, 1), QStringLiteral("YJV22"));
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.last(), (QList<QVariant>{2, 1}));

    if (exit) {
        QTest::keyClick(focusTarget(), Qt::Key(exit));
    } else {
        const QRect target = grid->visualRect(grid->sheetModel()->index(4, 4));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, target.center());
    }
    // The check on leaving saw it, and the cell keeps it once the cursor moved on.
    QCOMPARE(seen, QStringLiteral("YJV22"));
    QVERIFY(grid->currentRow() != 2 || grid->currentCol() != 1);
    QVERIFY(!grid->isEditing());
    QCOMPARE(grid->cellText(2, 1), QStringLiteral("YJV22"));
}

void TestSheetGrid::selectingACellIsAMoveOfTheCursor_data() {
    QTest::addColumn<int>("col");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<bool>("rows");
    // Column 3 is the right half of a merge over columns 2 and 3: never current itself.
    QTest::newRow("cell") << 5 << false << false;
    QTest::newRow("right half of a merge") << 3 << false << false;
    QTest::newRow("refused") << 3 << true << false;
    QTest::newRow("whole rows") << 5 << false << true;
}

void TestSheetGrid::selectingACellIsAMoveOfTheCursor() {
    // A selection asked for apart from the cursor, as an assistive tool's select action
    // does it: the cell selected is the one the keys reach, and leaving the cell before
    // is asked for as for a click.
    QFETCH(int, col);
    QFETCH(bool, refuse);
    QFETCH(bool, rows);
    grid->setSelectRows(rows);
    QVERIFY(grid->mergeCells(4, 2, 4, 3));
    QList<QList<int>> asked;
    connect(grid, &SheetGrid::leaveCell, this, [&](int r, int c, int nr, int nc, bool& cancel) {
        asked.append({r, c, nr, nc});
        cancel = refuse;
    });
    grid->setCurrentCell(2, 4);
    type(QStringLiteral("7"));
    QVERIFY(grid->isEditing());
    grid->selectionModel()->select(grid->sheetModel()->index(4, col),
                                   QItemSelectionModel::ClearAndSelect);
    const int landing = col == 3 ? 2 : col;
    QCOMPARE(asked, (QList<QList<int>>{{2, 4, 4, landing}}));
    const int row = refuse ? 2 : 4;
    QCOMPARE(grid->currentRow(), row);
    QCOMPARE(grid->currentCol(), refuse ? 4 : landing);
    QCOMPARE(grid->isEditing(), refuse);
    for (const QModelIndex& i : grid->selectionModel()->selectedIndexes())
        QCOMPARE(i.row(), row);
    QVERIFY(grid->selectionModel()->isSelected(grid->currentIndex()));
    QCOMPARE(grid->cellText(2, 4), QStringLiteral("7"));
    if (refuse)
        return;
    type(QStringLiteral("x"));
    QCOMPARE(grid->cellText(4, landing), QStringLiteral("x"));
}

QTEST_MAIN(TestSheetGrid)
#include "tst_sheetgrid.moc"
