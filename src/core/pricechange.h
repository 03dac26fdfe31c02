#pragma once

#include <QString>
#include <optional>

// The arithmetic of a material price change: when a material's name or price changes,
// every product whose cell for the material's kind names it gets the cell rewritten
// with the new name and price, and its unit price recomputed from the difference
// between the old and the new component cost (the other seven components are never
// read). The store reads and writes the rows; this is the one computation of it.
namespace PriceChange {

// True when the cell names the material: its text after the first "(" is exactly the
// name followed by ")". 2*10(镀锡铜) does not name 铜.
bool cellNamesMaterial(const QString& cell, const QString& name);

// A product's values as stored.
struct ProductValues {
    QString cell;       // the cell of the material's kind, e.g. "2*10(铜)"
    QString profitRate; // percent; empty counts as 0
    QString unitPrice;  // e.g. "1,234.50": digit grouping is read
};

// What a product's values become.
struct Rewrite {
    QString cell;
    QString unitPrice;
};

// The rewritten cell and unit price after the material's name becomes newName and its
// price newPriceText, or nothing when the product cannot be recomputed: its cell does
// not start with a quantity and a price that read as numbers, or its profit rate or
// unit price does not read as a number. Such a product keeps its values.
//   oldcost = single(Q x P), or 0 when the cell is not one readable term (ParseCostTerm):
//   the sheets left such a cell out of the unit price;
//   rest = single(u - oldcost x (1 + r/100));
//   newcost = Q x new price (double); newunit = single(rest + newcost x (1 + r/100));
//   unit price = FormatMoney(newunit); cell = Q as it stood + "*" + price + "(" + name + ")".
std::optional<Rewrite> recompute(const ProductValues& product, const QString& newName,
                                 const QString& newPriceText);

// A material's price as the price list takes it: a plain decimal (isPlainDecimal), not
// even blanks or a sign ("12", "12.5", ".5", "12.").
// Nothing for any other text ("15元", ".", "-", "-5", "1,200", "").
std::optional<double> readMaterialPrice(const QString& text);

// Why a material cannot be stored with this name and price, as the message to show, or
// an empty text when it can. A name holding "(" or ")" is refused: a cell naming it
// ("0.5*12(铜(软))") would not read as one term. A price is refused unless it reads
// with readMaterialPrice.
QString materialRefusal(const QString& name, const QString& price);

// A stored number that may carry digit grouping ("1,234.50" reads as 1234.5); empty
// reads as nothing.
std::optional<double> readStoredNumber(const QString& text);

// The progress bar's value after `done` of `total` products: (100 / total) x done in
// double precision, rounded to the nearest integer with halves to the even one
// (total 8 gives 12, 25, 38, 50, 62, 75, 88, 100).
int progressValue(qint64 done, qint64 total);

// The status texts of a run, in the order they show.
QString updatingMaterialText();  // 正在更新类别
QString materialUpdatedText();   // 类别更新成功
QString updatingProductsText();  // 正在更新数据库数据
QString toUpdateText(qint64 n);  // 需要更新12条数据
QString updatingText();          // 更新中.......
QString finishedText();          // 更新完成
QString idleText();              // 等待处理项目
QString doneMessage();           // 类别及数据库更新完成！
QString emptyFieldsMessage();    // 请输入分类名称及当前价格！
QString bracketInNameMessage();  // the name holds "(" or ")"
QString priceNotANumberMessage(); // the price does not read as a number

} // namespace PriceChange
