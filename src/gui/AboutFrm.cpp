#include "gui/AboutFrm.h"

#include "core/Version.h"
#include "gui/GuiApplication.h"
#include "gui/GuiDesktopOpen.h"
#include "gui/GuiSkin.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// An indented info line. The object name lets styles and lookups find the label.
QLabel* infoLine(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setContentsMargins(14, 0, 8, 0);
    return label;
}

} // namespace

TFrmAbout::TFrmAbout(QWidget* owner) : QWidget(owner) {
    // The flags are set before anything else. Setting window flags later would re-parent the
    // widget and hide it.
    FormCreate();
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(QStringLiteral("软件信息"));
    // The window deletes itself on close, so callers must not keep its pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing the main window ends the program, whether or not the About box is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The 362-pixel width is the 360-pixel logo plus the layout's 1-pixel side margins.
    setFixedSize(362, 271);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 8);
    column->setSpacing(4);

    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setFixedSize(360, 100);
    imgLogo->setPixmap(SkinPixmap(QStringLiteral("about-logo"), QSize(360, 100)));
    imgLogo->setCursor(Qt::PointingHandCursor);
    imgLogo->setToolTip(QStringLiteral("点击进入【官方网站】"));
    // A QLabel has no click signal, so this window filters the logo's mouse events.
    imgLogo->installEventFilter(this);
    column->addWidget(imgLogo);

    auto* sBevel1 = new QFrame(this);
    sBevel1->setObjectName(QStringLiteral("sBevel1"));
    sBevel1->setFrameShape(QFrame::HLine);
    sBevel1->setFrameShadow(QFrame::Sunken);
    column->addWidget(sBevel1);

    lblSoftName = new QLabel(QStringLiteral("VelkorTambrix Ⅲ 统计助手"), this);
    lblSoftName->setObjectName(QStringLiteral("lblSoftName"));
    QFont nameFont = font();
    nameFont.setPixelSize(21);
    lblSoftName->setFont(nameFont);
    QPalette namePalette = lblSoftName->palette();
    namePalette.setColor(QPalette::WindowText, QColor(55, 33, 7));
    lblSoftName->setPalette(namePalette);
    lblSoftName->setContentsMargins(12, 2, 8, 2);
    column->addWidget(lblSoftName);

    column->addWidget(infoLine(QStringLiteral("版本：V") + ProgramVersion(), "lblVersion", this));
    column->addWidget(
        infoLine(QStringLiteral("Tambrix 图书馆自动化系统的统计助手"), "lblPurpose", this));
    column->addWidget(infoLine(QStringLiteral("只读取 Tambrix 数据库，不修改其中任何数据。"),
                               "lblReadOnly", this));
    column->addWidget(infoLine(QStringLiteral("Copyright © Velkor"), "lblCopyright", this));
    column->addStretch(1);

    // Centred on the desktop.
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    // The rectangle is the widget's own size without the window frame, centred in the screen's
    // area left free of task bars.
    if (screen) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TFrmAbout::FormCreate() {
    // A normal window of its own (not an MDI child): single border, only the close button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
}

void TFrmAbout::imgLogoClick() {
    // Where no browser can open the page, the user is told its address.
    OpenHomePage();
}

bool TFrmAbout::eventFilter(QObject* watched, QEvent* event) {
    // The click counts on release, and only if the pointer is still over the logo, so pressing and
    // dragging off cancels it. Returning true keeps the release from the label.
    if (watched == imgLogo && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        imgLogo->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        RunGuarded([this] { imgLogoClick(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
