#pragma once
// Handing a file or a web address to the desktop's application for it, and knowing whether
// one took it: xdg-open "succeeds" as soon as it starts, so what counts is whether an installed
// application is associated with the type and whether the opener then reports a failure.

#include <QString>
#include <functional>

// Opens target (a file path or an address) with the desktop's application for mimeType
// ("x-scheme-handler/http" for a web page). False when there is no such application or the
// opener reports a failure.
bool OpenWithDesktop(const QString& target, const QString& mimeType);

// Opens a web address in the browser; false when none can open it.
bool OpenWebPage(const QString& address);

// The maker's home page (menu "官方网站", the About box's logo); where no browser can open
// it, the user is told its address.
void OpenHomePage();

// For tests: what opens a web page instead of the desktop (empty: the desktop again).
void SetWebPageOpener(std::function<bool(const QString& address)> opener);
