#pragma once

#include "core/componentkind.h"

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

// The cost formulas: a component cell holds one term "quantity*price(label)", the
// component cost being quantity x price yuan per kilometre. These functions read
// the terms, add a product's eight costs the way the price list has always been
// computed (a single-precision running total rounded after every addition), raise
// the total by the profit rate and format money. They are plain functions so that
// windows, the price change and the tests share one computation.

// One parsed term of a component cell.
// The parts of a cost term "quantity*price(label)" as views into its text: exactly one
// "(", and before it exactly one "*" between two non-empty texts; the label runs to the
// end, less one closing ")". The numbers are not read here.
struct CostTermParts {
    QStringView quantity;
    QStringView price;
    QStringView label;
};
std::optional<CostTermParts> splitCostTerm(QStringView text);

struct CostTerm {
    double quantity = 0;
    double price = 0;
    QString label;
    double cost() const { return quantity * price; }
};

// Reads a decimal number with "." as the point, blanks around it allowed. Nothing
// for texts that are not a number (1..2, 1.2.3, a lone ".", empty) or whose value
// does not fit a single-precision float.
std::optional<double> parseDecimal(QStringView text);

// "*" + priceText + "(" + name + ")": the pick-list item for one material.
QString PickItemText(const QString& name, const QString& priceText);
// The pick list's item for a kind without materials: "*1(kind)" on the entry sheet,
// so the quantity is the cost itself; "*0(kind)" in the edit dialog.
QString kindPlaceholder(ComponentKind kind, int price);

// The cell text after picking `item` for a cell holding `cellText`: the part of the
// cell before its first "*" followed by the item. Nothing when the cell is empty
// after trimming: a pick on an empty cell writes nothing.
std::optional<QString> applyPickedItem(const QString& cellText, const QString& item);

// The term of a cell, or nothing when the cell is not one readable term.
std::optional<CostTerm> ParseCostTerm(const QString& text);

struct RowCost {
    float total = 0;   // the single-precision running total
    int termCount = 0; // how many of the texts were readable terms
};
// Adds the terms of eight texts in ComponentKind order.
RowCost SumRowCost(const std::array<QString, ComponentKindCount>& formulas);

// The unit price text for a running total and a profit rate in percent.
QString UnitPriceText(float total, const QString& profitText);

// The one money format of the program: two decimals (halves away from zero),
// digits grouped in threes, "." and "," as under the Chinese (PRC) settings.
// A single-precision value is first written with 7 significant digits, a double
// with 15, and that decimal text is what gets rounded.
QString FormatMoney(float value);
QString FormatMoney(double value);

// True when the trimmed profit text has at most three characters before its first ".".
bool ProfitRateFits(const QString& text);

// The message shown when a profit rate does not fit.
QString profitRateTooLongMessage();

// True when the text is a plain decimal number: digits with at most one point and at
// least one digit, nothing else (no blanks, sign, grouping or unit).
bool isPlainDecimal(const QString& text);

// True when the profit rate, blanks around it aside, is empty (it stands for 0) or a
// plain decimal number (isPlainDecimal).
// The key filter lets nothing else be typed; this holds for every other way in
// (pasting, a screen reader's text, the edit dialog).
bool profitRateIsNumber(const QString& text);
QString profitRateNotANumberMessage(); // "利润率只能填写数字（不带正负号）！"
