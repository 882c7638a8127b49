#pragma once
// The maker's home page, opened by the main window's Home menu and the About box's logo.

#include <QString>

inline QString HomePageAddress() {
    return QStringLiteral("http://www.velkor.com.cn");
}
