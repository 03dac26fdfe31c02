#pragma once

// Drives a sheet as the user does: the cursor moved to a cell, characters typed into the
// cell editor once one is open (into the sheet before), keys pressed, and the messages
// shown once the queued ones are out. For the window tests of the sheets.

#include "widgets/grid/sheetgrid.h"
#include "widgets/messageservice.h"

#include <QApplication>
#include <QTest>

struct SheetDriver {
    SheetGrid* grid = nullptr;

    // Shows the window at the given size and waits until it is the active one.
    static void showActive(QWidget& window, const QSize& size) {
        window.resize(size);
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }
    void go(int row, int col) {
        grid->setCurrentCell(row, col);
        grid->setFocus();
    }
    // Keys go where the user's would: to the cell editor once one is open.
    QWidget* target() const {
        QWidget* w = QApplication::focusWidget();
        return w ? w : grid;
    }
    // Characters beyond ASCII (Chinese) come as key events carrying their text, as from
    // an input method's plain commit.
    void type(const QString& text) {
        for (QChar ch : text) {
            if (ch.unicode() < 128)
                QTest::keyClick(target(), ch.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, target(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
    void key(Qt::Key k) { QTest::keyClick(target(), k); }
    QList<MessageService::Shown> shown() {
        QCoreApplication::processEvents();
        return MessageService::takeShown();
    }
    QString text(int row, int col) const { return grid->cellText(row, col); }
};
