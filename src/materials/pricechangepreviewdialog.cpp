#include "materials/pricechangepreviewdialog.h"

#include "widgets/messageservice.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

PriceChangePreviewDialog::PriceChangePreviewDialog(const MaterialChange::Preview& preview,
                                                   const QString& text, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmtjyl"));
    setWindowTitle(QString::fromUtf16(Title));
    auto* layout = new QVBoxLayout(this);
    m_summary = new QLabel(text, this);
    m_summary->setObjectName(QStringLiteral("lblPreview"));
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_summary);

    auto* caption = new QLabel(QStringLiteral("单价变动最大的产品："), this);
    layout->addWidget(caption);
    m_movers = new QTableWidget(int(preview.movers.size()), 5, this);
    m_movers->setObjectName(QStringLiteral("lstMovers"));
    m_movers->setAccessibleName(QStringLiteral("单价变动最大的产品"));
    caption->setBuddy(m_movers);
    m_movers->setHorizontalHeaderLabels({QStringLiteral("型号规格"), QStringLiteral("原单价"),
                                         QStringLiteral("新单价"), QStringLiteral("差额"),
                                         QStringLiteral("幅度")});
    m_movers->verticalHeader()->hide();
    m_movers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_movers->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int r = 0; r < preview.movers.size(); ++r) {
        const MaterialChange::Mover& m = preview.movers[r];
        const QStringList cells{m.model, m.before, m.after,
                                MaterialChange::money(m.difference, true),
                                QLocale::c().toString(m.percent, 'f', 2) + QLatin1Char('%')};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_movers->setItem(r, c, item);
        }
    }
    m_movers->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_movers->setMinimumSize(560, 300);
    layout->addWidget(m_movers);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* go = buttons->addButton(QStringLiteral("继续修改"), QDialogButtonBox::AcceptRole);
    go->setObjectName(QStringLiteral("cmdGo"));
    QPushButton* back = buttons->addButton(QStringLiteral("返回"), QDialogButtonBox::RejectRole);
    back->setObjectName(QStringLiteral("cmdBack"));
    back->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool PriceChangePreviewDialog::confirm(QWidget* parent, const MaterialChange::Preview& preview,
                                       const QString& text) {
    if (MessageService::isScripted())
        return MessageService::show(parent, MessageService::Icon::Question,
                                    QString::fromUtf16(Title), text,
                                    true) == MessageService::Answer::Yes;
    PriceChangePreviewDialog dialog(preview, text, parent);
    return dialog.exec() == QDialog::Accepted;
}
