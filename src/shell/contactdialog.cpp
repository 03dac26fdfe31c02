#include "shell/contactdialog.h"

#include "shell/shellart.h"
#include "shell/vendorinfo.h"
#include "widgets/skinnedbutton.h"

#include <QLabel>

namespace {
constexpr int WindowWidth = 482;
constexpr int WindowHeight = 327;
constexpr int PictureWidth = 130;
} // namespace

ContactDialog::ContactDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmlxwm"));
    setWindowTitle(QStringLiteral("联系我们"));
    setFixedSize(WindowWidth, WindowHeight);
    setModal(true);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgSide"));
    picture->setGeometry(0, 0, PictureWidth, WindowHeight);
    picture->setPixmap(ShellArt::contactPicture(QSize(PictureWidth, WindowHeight)));

    const QStringList lines = VendorInfo::contactLines();
    for (int i = 0; i < lines.size(); ++i) {
        auto* label = new QLabel(lines.at(i), this);
        label->setObjectName(QStringLiteral("lblinfo%1").arg(i + 1));
        label->setGeometry(PictureWidth + 20, 18 + i * 30, WindowWidth - PictureWidth - 30, 22);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    m_closeButton = new SkinnedButton(QStringLiteral("关　　闭"), this);
    m_closeButton->setObjectName(QStringLiteral("cmdclose"));
    m_closeButton->setButtonStyle(2);
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    m_closeButton->setFont(font);
    m_closeButton->setGeometry(WindowWidth - 100, WindowHeight - 44, 84, 30);
    m_closeButton->setCancel(true);
    connect(m_closeButton, &SkinnedButton::Click, this, &QDialog::accept);
}
