#include "core/sheets/sheetrules.h"

#include "core/costformula.h"

void SheetTable::setText(int row, int col, const QString& text) {
    if (row < 0 || col < 0)
        return;
    if (m_rows.size() <= row)
        m_rows.resize(row + 1);
    QStringList& texts = m_rows[row];
    while (texts.size() <= col)
        texts.append(QString());
    texts[col] = text;
}

void SheetTable::setRow(int row, const QStringList& texts, int firstCol) {
    for (int i = 0; i < texts.size(); ++i)
        setText(row, firstCol + i, texts.at(i));
    if (texts.isEmpty() && m_rows.size() <= row)
        m_rows.resize(row + 1);
}

int SheetRules::filterKey(const SheetCells&, int code, int row, int col) const {
    return m_layout.filterKey(code, row, col);
}

LeaveOutcome SheetRules::leaveCell(SheetCells&, int, int) const {
    return LeaveOutcome::allow();
}

ChangeOutcome SheetRules::cellChanged(SheetCells&, int, int) const {
    return {};
}

namespace SheetChecks {

LeaveOutcome profitRateOnLeaving(SheetCells& cells, int row, int col) {
    const QString profit = cells.text(row, col);
    if (profit.trimmed().isEmpty()) {
        cells.setText(row, col, QStringLiteral("0"));
        return LeaveOutcome::allow();
    }
    if (!profitRateIsNumber(profit))
        return LeaveOutcome::refuse({profitRateNotANumberMessage()});
    if (!ProfitRateFits(profit))
        return LeaveOutcome::refuse({profitRateTooLongMessage()});
    return LeaveOutcome::allow();
}

LeaveOutcome modelIsNew(const QString& model, const IsNewModelCheck& isNewModel) {
    if (!isNewModel)
        return LeaveOutcome::allow();
    const ModelAnswer answer = isNewModel(model);
    switch (answer.kind) {
    case ModelAnswer::New:
        return LeaveOutcome::allow();
    case ModelAnswer::Taken:
        return LeaveOutcome::refuse({QStringLiteral("数据库中已存在此型号规格产品！")});
    case ModelAnswer::Failed:
        break;
    }
    LeaveOutcome outcome;
    outcome.message.text = answer.error;
    outcome.lookupFailed = true;
    return outcome;
}

} // namespace SheetChecks
