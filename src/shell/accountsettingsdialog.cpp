#include "shell/accountsettingsdialog.h"

#include "core/dataaccess/stores.h"
#include "core/fieldlength.h"
#include "widgets/wholetext.h"

#include "core/dataaccess/accountstore.h"
#include "core/dataaccess/dberror.h"
#include "shell/fieldnavigation.h"
#include "widgets/messageservice.h"
#include "widgets/statuspanel.h"
#include "widgets/skinnedbutton.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The banner across the top of the window: a blue gradient with a key and the title.
class Banner : public QWidget {
public:
    explicit Banner(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("imgBanner"));
        setFixedHeight(40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor(10, 36, 106));
        g.setColorAt(1, QColor(90, 158, 214));
        p.fillRect(rect(), g);
        // A key: a ring and a bit.
        p.setPen(QPen(QColor(255, 214, 90), 3));
        p.drawEllipse(QPointF(22, 20), 7, 7);
        p.drawLine(QPointF(29, 20), QPointF(46, 20));
        p.drawLine(QPointF(41, 20), QPointF(41, 26));
        p.drawLine(QPointF(46, 20), QPointF(46, 25));
        QFont title = font();
        title.setPointSizeF(12);
        title.setBold(true);
        p.setFont(title);
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(58, 0, 0, -16), Qt::AlignLeft | Qt::AlignBottom,
                   QStringLiteral("帐户安全设置"));
        QFont sub = font();
        sub.setPointSizeF(8);
        p.setFont(sub);
        p.setPen(QColor(220, 230, 245));
        p.drawText(rect().adjusted(58, 24, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("修改登录用户名与密码"));
    }
};

QString trimmedOf(const QString& text) {
    return text.trimmed();
}

template <typename Check> AccountFormResult guarded(Check check) {
    try {
        return check();
    } catch (const DbError& e) {
        AccountFormResult failed;
        failed.message = e.message();
        return failed;
    }
}

} // namespace

AccountFormResult changeUserNameChecked(AccountStore& store, const QString& currentName,
                                        const QString& newName, const QString& password) {
    const QString name = trimmedOf(currentName);
    const QString wanted = trimmedOf(newName);
    const QString pass = trimmedOf(password);
    if (name.isEmpty())
        return {QStringLiteral("请输入原用户名！"), 0, {}, false};
    if (wanted.isEmpty())
        return {QStringLiteral("请输入新用户名！"), 1, {}, false};
    if (pass.isEmpty())
        return {QStringLiteral("请输入原登录密码！"), 2, {}, false};
    if (QString why = FieldLength::refusal(QStringLiteral("原用户名"), FieldLength::AccountName, name);
        !why.isEmpty())
        return {why, 0, {}, false};
    if (QString why =
            FieldLength::refusal(QStringLiteral("新用户名"), FieldLength::AccountName, wanted);
        !why.isEmpty())
        return {why, 1, {}, false};
    if (QString why =
            FieldLength::secretRefusal(QStringLiteral("原密码"), FieldLength::Password, pass);
        !why.isEmpty())
        return {why, 2, {}, false};
    return guarded([&]() -> AccountFormResult {
        if (!store.CheckAccount(name, pass))
            return {QStringLiteral("输入的原始信息有误！"), 0, {0, 2}, false};
        store.ChangeUserName(wanted, name);
        return {QString(), 0, {0, 1, 2}, true};
    });
}

AccountFormResult changePasswordChecked(AccountStore& store, const QString& currentPassword,
                                        const QString& newPassword, const QString& repeated) {
    const QString current = trimmedOf(currentPassword);
    const QString wanted = trimmedOf(newPassword);
    if (current.isEmpty())
        return {QStringLiteral("请输入原始密码！"), 0, {}, false};
    if (wanted.isEmpty())
        return {QStringLiteral("请输入新密码！"), 1, {}, false};
    if (QString why =
            FieldLength::secretRefusal(QStringLiteral("原密码"), FieldLength::Password, current);
        !why.isEmpty())
        return {why, 0, {}, false};
    if (QString why =
            FieldLength::secretRefusal(QStringLiteral("新密码"), FieldLength::Password, wanted);
        !why.isEmpty())
        return {why, 1, {}, false};
    if (trimmedOf(repeated) != wanted)
        return {QStringLiteral("两次输入的新密码不一至！"), 1, {1, 2}, false};
    return guarded([&]() -> AccountFormResult {
        if (!store.CheckPassword(current))
            return {QStringLiteral("原始密码输入错误！"), 0, {0}, false};
        store.ChangePassword(wanted);
        return {QString(), 0, {0, 1, 2}, true};
    });
}

AccountSettingsDialog::AccountSettingsDialog(Stores& stores, StatusPanel* panel, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_statusPanel(panel), m_stores(stores) {
    setObjectName(QStringLiteral("frmaqsz"));
    setModal(true);
    setFixedSize(283, 248);

    QFont fieldFont(QStringLiteral("宋体"));
    fieldFont.setPointSizeF(12);
    QFont buttonFont(QStringLiteral("宋体"));
    buttonFont.setPointSizeF(9);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 6);
    outer->setSpacing(4);
    outer->addWidget(new Banner(this));

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    outer->addWidget(tabs);

    // One tab: a frame with three labelled fields, and the three buttons below it.
    auto makeTab = [&](const QString& title, const QString(&labels)[3],
                       const char* const(&fieldNames)[3], QLineEdit** fields,
                       const bool(&masked)[3], const char* const(&buttonNames)[3],
                       SkinnedButton** buttons) {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(6, 4, 6, 4);
        column->setSpacing(6);
        auto* frame = new QGroupBox(page);
        auto* grid = new QGridLayout(frame);
        grid->setContentsMargins(8, 6, 8, 6);
        grid->setVerticalSpacing(4);
        for (int i = 0; i < 3; ++i) {
            auto* label = new QLabel(labels[i], frame);
            label->setFont(fieldFont);
            auto* field = new QLineEdit(frame);
            field->setObjectName(QString::fromLatin1(fieldNames[i]));
            field->setFont(fieldFont);
            // Typing stops at ten; a longer text pasted is refused whole, never cut.
            limitTyping(field, FieldLength::AccountName);
            if (masked[i])
                field->setEchoMode(QLineEdit::Password);
            field->installEventFilter(this);
            label->setBuddy(field);
            grid->addWidget(label, i, 0);
            grid->addWidget(field, i, 1);
            fields[i] = field;
        }
        column->addWidget(frame);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        const QString captions[3] = {QStringLiteral("确　　认"), QStringLiteral("重　　填"),
                                     QStringLiteral("返　　回")};
        for (int i = 0; i < 3; ++i) {
            auto* button = new SkinnedButton(captions[i], page);
            button->setObjectName(QString::fromLatin1(buttonNames[i]));
            button->setButtonStyle(2);
            button->setFont(buttonFont);
            button->setFixedSize(75, 27);
            row->addWidget(button);
            buttons[i] = button;
        }
        column->addLayout(row);
        tabs->addTab(page, title);
    };

    QLineEdit* nameFields[3];
    SkinnedButton* nameButtons[3];
    makeTab(
        QStringLiteral("修改用户名"),
        {QStringLiteral("原用户名："), QStringLiteral("新用户名："), QStringLiteral("原 密 码：")},
        {"txta", "txtb", "txtc"}, nameFields, {false, false, true}, {"cmda", "cmdb", "cmdc"},
        nameButtons);
    txta = nameFields[0];
    txtb = nameFields[1];
    txtc = nameFields[2];
    cmda = nameButtons[0];
    cmdb = nameButtons[1];
    cmdc = nameButtons[2];

    QLineEdit* passwordFields[3];
    SkinnedButton* passwordButtons[3];
    makeTab(
        QStringLiteral("修改密码"),
        {QStringLiteral("原 密 码："), QStringLiteral("新 密 码："), QStringLiteral("新 密 码：")},
        {"txtd", "txte", "txtf"}, passwordFields, {true, true, true}, {"cmdd", "cmde", "cmdf"},
        passwordButtons);
    txtd = passwordFields[0];
    txte = passwordFields[1];
    txtf = passwordFields[2];
    txtf->setAccessibleName(QStringLiteral("再次输入新密码"));
    cmdd = passwordButtons[0];
    cmde = passwordButtons[1];
    cmdf = passwordButtons[2];

    connect(cmda, &QAbstractButton::clicked, this, &AccountSettingsDialog::confirmUserName);
    connect(cmdb, &QAbstractButton::clicked, this, &AccountSettingsDialog::refillUserName);
    connect(cmdc, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(cmdd, &QAbstractButton::clicked, this, &AccountSettingsDialog::confirmPassword);
    connect(cmde, &QAbstractButton::clicked, this, &AccountSettingsDialog::refillPassword);
    connect(cmdf, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(tabs, &QTabWidget::currentChanged, this,
            [this](int index) { (index == 0 ? txta : txtd)->setFocus(); });

    // Opening: keep panel 2's text, then tell what the window is for.
    if (m_statusPanel)
        m_savedText = m_statusPanel->operationText();
    setWindowTitle(QStringLiteral("安全设置"));
    if (m_statusPanel)
        m_statusPanel->setOperationText(QStringLiteral("设置帐户安全，包含登录名与密码更改......"));
    tabs->setCurrentIndex(0);
    txta->setFocus();
}

AccountSettingsDialog::~AccountSettingsDialog() {
    restorePanel();
}

AccountStore& AccountSettingsDialog::account() {
    return m_stores.accounts;
}

void AccountSettingsDialog::apply(const AccountFormResult& result, QLineEdit* const fields[3],
                    const QString& title) {
    if (!result.message.isEmpty())
        MessageService::error(this, result.message, title);
    for (int i : result.cleared)
        fields[i]->clear();
    fields[result.focus]->setFocus();
}

void AccountSettingsDialog::confirmUserName() {
    QLineEdit* const fields[3] = {txta, txtb, txtc};
    apply(changeUserNameChecked(account(), txta->text(), txtb->text(), txtc->text()), fields,
          QStringLiteral("提示："));
}

void AccountSettingsDialog::refillUserName() {
    txta->clear();
    txtb->clear();
    txtc->clear();
    txta->setFocus();
}

void AccountSettingsDialog::confirmPassword() {
    QLineEdit* const fields[3] = {txtd, txte, txtf};
    apply(changePasswordChecked(account(), txtd->text(), txte->text(), txtf->text()), fields,
          QStringLiteral("错误："));
}

void AccountSettingsDialog::refillPassword() {
    txtd->clear();
    txte->clear();
    txtf->clear();
    txtd->setFocus();
}

void AccountSettingsDialog::done(int result) {
    restorePanel();
    QDialog::done(result);
}

void AccountSettingsDialog::restorePanel() {
    if (m_statusPanel && !m_panelRestored) {
        m_panelRestored = true;
        m_statusPanel->setOperationText(m_savedText);
    }
}

bool AccountSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool isField = watched == txta || watched == txtb || watched == txtc ||
                             watched == txtd || watched == txte || watched == txtf;
        if (isField && key->text() == QStringLiteral("'"))
            return true;
        if (isField && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (watched == txtc) {
                confirmUserName();
                return true;
            }
            if (watched == txtf) {
                confirmPassword();
                return true;
            }
            NextFieldOnEnter(13);
        }
    }
    return QDialog::eventFilter(watched, event);
}
