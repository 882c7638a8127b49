/*
 * Applies the wood look once per application: the Fusion style, a built palette, a font with
 * fallbacks and the style sheet from the resources, with a dynamic property on the application
 * marking it as done. Resource SVGs are rendered onto transparent pixmaps, which are stacked at
 * several sizes for the icon. The Chinese locale and Qt's translations are set up once, behind a
 * static flag.
 */
#include "gui/GuiSkin.h"

#include "gui/GuiChinese.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QTranslator>

// The pictures and the style sheet live in the UI library; a static library must register its
// resources itself.
static void initSkinResources() {
    // The static lambda runs Q_INIT_RESOURCE only on the first call; later calls just read the
    // flag, so any function may call this before touching resources.
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)done;
}

namespace {

QPalette woodPalette() {
    const QColor window(226, 208, 173);  // light wood: window and dialog faces
    const QColor wood(211, 182, 129);    // the skin's wood: edits, tree, headers
    const QColor button(232, 213, 174);  // buttons a shade lighter than the face
    const QColor dark(106, 74, 34);      // bark: frames and shadows
    const QColor highlight(139, 90, 43); // saddle brown: selection
    const QColor text(0, 0, 0);

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, wood);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, button.lighter(115));
    p.setColor(QPalette::Midlight, button);
    p.setColor(QPalette::Mid, wood.darker(130));
    p.setColor(QPalette::Dark, dark);
    p.setColor(QPalette::Shadow, dark.darker(150));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(255, 248, 225));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, dark);
    p.setColor(QPalette::Link, highlight);

    const QColor disabledText(128, 104, 72);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    return p;
}

} // namespace

void ApplyWoodSkin() {
    initSkinResources();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a QApplication there are no widgets to skin. A property already set to Wood makes a
    // repeated call return before anything is applied again.
    if (!app || app->property("tambrixSkin").toString() == QLatin1String("Wood"))
        return;
    app->setProperty("tambrixSkin", QStringLiteral("Wood"));

    // create returns null when the style is unavailable; the current style then stays and the
    // palette is applied over it.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(woodPalette());

    // Tahoma where it is installed; Chinese text falls back to a CJK font.
    QFont font(QStringLiteral("Tahoma"));
    // setFamilies gives the fallbacks in order, so a glyph missing from one family is looked up in
    // the next.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Sans CJK"), QStringLiteral("sans-serif")});
    font.setPixelSize(12);
    QApplication::setFont(font);

    QFile sheet(QStringLiteral(":/skins/wood.qss"));
    // A missing or unreadable style sheet is skipped without a message; the style, palette and
    // font still apply.
    if (sheet.open(QIODevice::ReadOnly | QIODevice::Text))
        app->setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

QPixmap SkinPixmap(const QString& name, const QSize& size) {
    initSkinResources();
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/images/%1.svg").arg(name));
    // An unknown name gives an invalid renderer, and the pixmap comes back fully transparent at
    // the asked size.
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    return pixmap;
}

QIcon ProgramIcon() {
    QIcon icon;
    // Each side adds one square rendering, so the icon has seven exact sizes to choose from.
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(SkinPixmap(QStringLiteral("tambrix-stats"), QSize(side, side)));
    return icon;
}

void UseChineseInterface() {
    static bool done = false;
    if (done)
        return;
    done = true;
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(chinese);
    // Parented to the application object, the translator lives as long as the application. It is
    // deleted at once when no qtbase file for the locale is found in Qt's translations folder.
    auto* qtTexts = new QTranslator(QCoreApplication::instance());
    if (qtTexts->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
    InstallChineseDialogs();
}
