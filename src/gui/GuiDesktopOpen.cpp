#include "gui/GuiDesktopOpen.h"

#include "core/Reporter.h"
#include "gui/HomePage.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

constexpr int kToolTimeout = 5000;   // ms for xdg-mime to answer and xdg-open to start
constexpr int kOpenerVerdict = 2000; // ms within which a failing xdg-open reports its failure

std::function<bool(const QString&)> g_webOpener;

// Runs a tool and returns its standard output, or empty text when it cannot run or fails.
QString toolOutput(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(kToolTimeout)) {
        tool.kill();
        tool.waitForFinished(kToolTimeout);
        return QString();
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

// Whether the desktop entry is installed: "foo.desktop" or, for vendor prefixes, "kde-foo.desktop"
// as kde/foo.desktop.
bool desktopEntryInstalled(const QString& entry) {
    if (entry.isEmpty() || entry.contains(QLatin1Char('/')))
        return false;
    if (!QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry).isEmpty())
        return true;
    const int dash = entry.indexOf(QLatin1Char('-'));
    if (dash <= 0)
        return false;
    QString nested = entry;
    nested[dash] = QLatin1Char('/');
    return !QStandardPaths::locate(QStandardPaths::ApplicationsLocation, nested).isEmpty();
}

} // namespace

bool OpenWithDesktop(const QString& target, const QString& mimeType) {
    const QString entry = toolOutput(QStringLiteral("xdg-mime"),
                                     {QStringLiteral("query"), QStringLiteral("default"), mimeType})
                              .section(QLatin1Char('\n'), 0, 0)
                              .section(QLatin1Char(';'), 0, 0)
                              .trimmed();
    if (!desktopEntryInstalled(entry))
        return false;
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    opener->start(QStringLiteral("xdg-open"), {target});
    if (!opener->waitForStarted(kToolTimeout)) {
        delete opener;
        return false;
    }
    if (opener->waitForFinished(kOpenerVerdict)) {
        const bool ok = opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
        delete opener;
        return ok;
    }
    // Still running: the application has it. Let it go on.
    QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    return true;
}

bool OpenWebPage(const QString& address) {
    if (g_webOpener)
        return g_webOpener(address);
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    // The shell says itself whether a browser took the address.
    return QDesktopServices::openUrl(QUrl(address));
#else
    const QString scheme = QUrl(address).scheme();
    return OpenWithDesktop(address, QStringLiteral("x-scheme-handler/") + scheme);
#endif
}

void OpenHomePage() {
    const QString address = HomePageAddress();
    if (!OpenWebPage(address))
        Reporter().infoBox(QStringLiteral("官方网站"),
                           QStringLiteral("没有可以打开网页的浏览器。官方网站的地址是：\n") +
                               address);
}

void SetWebPageOpener(std::function<bool(const QString& address)> opener) {
    g_webOpener = std::move(opener);
}
