#pragma once

#include "core/dataaccess/materialchange.h"

#include <QDialog>

class QLabel;
class QTableWidget;

// PriceChangePreviewDialog shows, after 确认修改 and before anything is written, what a
// price change will do (MaterialChange::preview): the counts, the products that cannot be
// recomputed, the sums of the unit prices before and after, and the ten products whose
// unit price moves most; 继续修改 goes on, 返回 goes back to the edit. In scripted message
// mode (tests) it is a question of MessageService with the same text, answered from the
// queue.
class PriceChangePreviewDialog : public QDialog {
    Q_OBJECT
public:
    PriceChangePreviewDialog(const MaterialChange::Preview& preview, const QString& text,
                             QWidget* parent = nullptr);

    static constexpr const char16_t* Title = u"调价预览";
    // True when the user goes on.
    static bool confirm(QWidget* parent, const MaterialChange::Preview& preview,
                        const QString& text);

    QTableWidget* moversTable() const { return m_movers; }

private:
    QLabel* m_summary;
    QTableWidget* m_movers;
};
