#include "quotation/companyinfodialog.h"

#include "core/fieldlength.h"
#include "core/metalprices.h"
#include "core/storedforms.h"
#include "widgets/messageservice.h"
#include "widgets/skinnedbutton.h"
#include "widgets/wholetext.h"

#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>

namespace {
constexpr int FrameTop = 48;
constexpr int FrameHeight = 321;
constexpr int RowHeight = 18;
// The frame's rows: the company name first, the rows of the details 32 pixels apart.
constexpr int NameRow = 24;
constexpr int Row(int i) {
    return NameRow + 32 * (i + 1);
}

// Notes are stored with CR LF line ends; the editor works with LF.
QString notesForEditor(const QString& stored) {
    QString text = stored;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString notesForStoring(const QString& edited) {
    QString text = edited;
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

QFont songFont(qreal points, bool bold = false) {
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}
} // namespace

CompanyInfoDialog::CompanyInfoDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmgs"));
    setWindowTitle(QStringLiteral("单位相关信息"));
    setModal(true);
    setFixedSize(DialogWidth, DialogHeight);
    setFont(songFont(9));

    // The grey title strip.
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("picTitle"));
    strip->setGeometry(0, 0, DialogWidth, 41);
    strip->setAutoFillBackground(true);
    QPalette stripPalette = strip->palette();
    stripPalette.setColor(QPalette::Window, QColor(212, 208, 200));
    strip->setPalette(stripPalette);
    auto* title = new QLabel(QStringLiteral("单 位 信 息"), strip);
    title->setFont(songFont(14.25, true));
    title->move(120, 8);
    title->adjustSize();

    // The frame "使用单位信息", its caption in the highlight colour.
    auto* frame = new QGroupBox(QStringLiteral("使用单位信息"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(0, FrameTop, DialogWidth, FrameHeight);
    const QColor normalText = palette().color(QPalette::WindowText);
    QPalette framePalette = frame->palette();
    framePalette.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
    frame->setPalette(framePalette);

    auto addLabel = [&](const QString& text, int x, int y, int width) {
        auto* label = new QLabel(text, frame);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, normalText);
        label->setPalette(p);
        label->setGeometry(x, y + 2, width, RowHeight - 2);
        return label;
    };
    auto addBox = [&](const QString& name, int x, int y, int width) {
        auto* box = new QLineEdit(frame);
        box->setObjectName(name);
        box->setGeometry(x, y, width, RowHeight);
        keepTextWhole(box);
        box->installEventFilter(this);
        return box;
    };

    m_nameEdit = addBox(QStringLiteral("txtCompanyName"), 80, NameRow, 249);
    addLabel(QStringLiteral("公司名称："), 16, NameRow, 64)->setBuddy(m_nameEdit);

    struct Place {
        const char* label;
        int labelX, labelWidth, boxX, row, width;
    };
    // Fields 0..6 of CompanyInfo; field 6 (the days) shares the post code's row.
    const Place places[7] = {
        {"开户行：", 16, 56, 72, 0, 257},      {"税  号：", 16, 56, 72, 1, 257},
        {"帐  号：", 16, 56, 72, 2, 257},      {"邮  编：", 16, 56, 72, 3, 89},
        {"邮  箱：", 16, 56, 72, 4, 201},      {"地  址：", 16, 56, 72, 5, 257},
        {"报价有效期：", 192, 80, 272, 3, 41},
    };
    for (int i = 0; i < 7; ++i) {
        const Place& p = places[i];
        m_boxes[i] = addBox(QStringLiteral("TC_%1").arg(i), p.boxX, Row(p.row), p.width);
        addLabel(QString::fromUtf8(p.label), p.labelX, Row(p.row), p.labelWidth)
            ->setBuddy(m_boxes[i]);
    }
    // Typing stops at six; a longer text pasted stays whole and is refused (textProblem).
    limitTyping(m_boxes[3], FieldLength::PostCode);
    limitTyping(m_boxes[6], FieldLength::ValidityDays);
    addLabel(QStringLiteral("天"), 320, Row(3), 18);

    // "开票说明" in grey with a line to the frame's right, the notes below it.
    QLabel* notesLabel = addLabel(QStringLiteral("开票说明"), 16, Row(6), 54);
    QPalette grey = notesLabel->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    notesLabel->setPalette(grey);
    auto* line = new QFrame(frame);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(72, Row(6) + 7, 336 - 72, 2); // the line at row + 8
    m_notesEdit = new QPlainTextEdit(frame);
    m_notesEdit->setObjectName(QStringLiteral("TC_7"));
    m_notesEdit->setGeometry(16, Row(6) + 16, 313, 49);
    m_notesEdit->setFrameShape(QFrame::NoFrame);
    m_notesEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_notesEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_notesEdit->setTabChangesFocus(true);
    m_notesEdit->installEventFilter(this);
    notesLabel->setBuddy(m_notesEdit);

    // The metals a quotation states the prices of.
    auto* metals = new QGroupBox(QStringLiteral("报价金属价格"), this);
    metals->setObjectName(QStringLiteral("FrameMetals"));
    metals->setGeometry(0, FrameTop + FrameHeight + 4, DialogWidth, 78);
    metals->setPalette(framePalette);
    auto addMetalRow = [&](const QString& name, const QString& label, int labelX, int labelWidth,
                           int boxX, int y, int width) {
        auto* box = new QLineEdit(metals);
        box->setObjectName(name);
        box->setGeometry(boxX, y, width, RowHeight);
        keepTextWhole(box);
        auto* l = new QLabel(label, metals);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, normalText);
        l->setPalette(p);
        l->setGeometry(labelX, y + 2, labelWidth, RowHeight - 2);
        l->setBuddy(box);
        return box;
    };
    m_metalNamesEdit = addMetalRow(QStringLiteral("txtMetals"), QStringLiteral("金属材料："), 16,
                                   64, 80, 22, 249);
    m_metalNamesEdit->setToolTip(
        QStringLiteral("导体、屏蔽、铠装下的材料名称，以“、”分隔；报价单注明其当日价格"));
    m_metalFactorEdit = addMetalRow(QStringLiteral("txtMetalFactor"), QStringLiteral("换算系数："),
                                    16, 64, 80, 50, 60);
    m_metalFactorEdit->setToolTip(QStringLiteral("材料单价乘以此系数后显示，元/kg 换为元/吨为 1000"));
    m_metalUnitEdit = addMetalRow(QStringLiteral("txtMetalUnit"), QStringLiteral("显示单位："),
                                  160, 64, 224, 50, 105);

    const int buttonTop = FrameTop + FrameHeight + 4 + metals->height() + 7;
    auto addButton = [&](const QString& name, const QString& caption, int x) {
        auto* button = new SkinnedButton(caption, this);
        button->setObjectName(name);
        button->setButtonStyle(2);
        button->setFont(songFont(9));
        button->setGeometry(x, buttonTop, 65, 25);
        return button;
    };
    m_okButton = addButton(QStringLiteral("XXButton1"), QStringLiteral("确  定"), 160);
    m_cancelButton = addButton(QStringLiteral("XXButton2"), QStringLiteral("取  消"), 256);
    connect(m_okButton, &SkinnedButton::Click, this, &CompanyInfoDialog::storeAndClose);
    connect(m_cancelButton, &SkinnedButton::Click, this, &CompanyInfoDialog::closeWithoutStoring);

    // The focus follows the rows, left to right.
    QWidget* order[] = {m_nameEdit,     m_boxes[0], m_boxes[1], m_boxes[2], m_boxes[3], m_boxes[6],
                        m_boxes[4], m_boxes[5], m_notesEdit, m_metalNamesEdit, m_metalFactorEdit,
                        m_metalUnitEdit, m_okButton, m_cancelButton};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    load();
    m_nameEdit->setFocus();
}

QWidget* CompanyInfoDialog::fieldBox(int index) const {
    if (index == 7)
        return m_notesEdit;
    return index >= 0 && index < 7 ? m_boxes[index] : nullptr;
}

void CompanyInfoDialog::load() {
    const CompanyInfo info = CompanyInfo::fromStored(CompanyInfo::readStored().value_or(QString()));
    const QStringList fields = info.fields();
    for (int i = 0; i < 7; ++i)
        m_boxes[i]->setText(fields.at(i));
    if (m_boxes[6]->text().isEmpty())
        m_boxes[6]->setText(QStringLiteral("3"));
    m_loadedNotes =
        info.invoiceNotes.isEmpty() ? CompanyInfo::defaultInvoiceNotes() : info.invoiceNotes;
    m_notesEdit->setPlainText(notesForEditor(m_loadedNotes));
    m_nameEdit->setText(companyName());
    const MetalSettings metals = MetalSettings::read();
    m_metalNamesEdit->setText(joinMetalNames(metals.names));
    m_metalFactorEdit->setText(metals.factor);
    m_metalUnitEdit->setText(metals.unit);
}

QString CompanyInfoDialog::joinMetalNames(const QStringList& names) {
    return names.join(QChar(0x3001));
}

QStringList CompanyInfoDialog::splitMetalNames(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[、,，;；\\s]+"));
    QStringList names;
    for (const QString& name : text.split(separators, Qt::SkipEmptyParts))
        if (!names.contains(name))
            names << name;
    return names;
}

QString CompanyInfoDialog::boxText(int index) const {
    if (index < 7)
        return m_boxes[index]->text();
    const QString edited = m_notesEdit->toPlainText();
    return edited == notesForEditor(m_loadedNotes) ? m_loadedNotes : notesForStoring(edited);
}

int CompanyInfoDialog::boxIndex(const QObject* widget) const {
    for (int i = 0; i < 8; ++i)
        if (fieldBox(i) == widget)
            return i;
    return -1;
}

QString CompanyInfoDialog::textProblem(int index, const QString& text) {
    // The post code and the days a quotation holds are short fields: a longer text is
    // refused as it stands, never stored or printed shortened.
    if (index == 3)
        if (QString why = FieldLength::refusal(QStringLiteral("邮编"), FieldLength::PostCode, text);
            !why.isEmpty())
            return why;
    if (index == 6)
        if (QString why = FieldLength::refusal(QStringLiteral("报价有效期"),
                                               FieldLength::ValidityDays, text);
            !why.isEmpty())
            return why;
    return storedFieldProblem(text);
}

bool CompanyInfoDialog::refuseText(int index, const QString& text) {
    const QString problem = textProblem(index, text);
    if (problem.isEmpty())
        return false;
    fieldBox(index)->setFocus();
    MessageService::error(this, problem);
    fieldBox(index)->setFocus();
    return true;
}

void CompanyInfoDialog::storeAndClose() {
    CompanyInfo info;
    QString* fieldSlots[CompanyInfo::FieldCount] = {
        &info.bank,  &info.taxNo,   &info.account,      &info.postCode,
        &info.email, &info.address, &info.validityDays, &info.invoiceNotes};
    // In the order of the focus, so the first box refused is the one met first.
    for (int i : {0, 1, 2, 3, 6, 4, 5, 7}) {
        *fieldSlots[i] = boxText(i);
        if (refuseText(i, *fieldSlots[i]))
            return;
    }
    MetalSettings metals;
    metals.names = splitMetalNames(m_metalNamesEdit->text());
    metals.factor = m_metalFactorEdit->text().trimmed();
    metals.unit = m_metalUnitEdit->text().trimmed();
    if (metals.unit.isEmpty())
        metals.unit = MetalSettings::defaultUnit();
    if (const QString problem = MetalSettings::factorProblem(metals.factor); !problem.isEmpty()) {
        m_metalFactorEdit->setFocus();
        MessageService::error(this, problem);
        m_metalFactorEdit->setFocus();
        return;
    }
    CompanyInfo::writeStored(info.toStored());
    setCompanyName(m_nameEdit->text());
    metals.write();
    accept();
}

void CompanyInfoDialog::closeWithoutStoring() {
    reject();
}

bool CompanyInfoDialog::eventFilter(QObject* watched, QEvent* event) {
    const int index = boxIndex(watched);
    if (index >= 0 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->text().contains(QLatin1Char(','))) {
            refuseText(index, key->text());
            return true;
        }
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && index != 7) {
            // Enter moves on like Tab, unless the box holds what can't be stored.
            if (!refuseText(index, boxText(index)))
                focusNextChild();
            return true;
        }
    } else if (index >= 0 && event->type() == QEvent::InputMethod) {
        const QString committed = static_cast<QInputMethodEvent*>(event)->commitString();
        if (committed.contains(QLatin1Char(','))) {
            refuseText(index, committed);
            return true;
        }
    } else if (watched == m_nameEdit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CompanyInfoDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
