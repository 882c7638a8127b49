#pragma once
// The program's skin "Wood": a warm wood palette on the Fusion style and a style sheet shipped
// as a resource. It changes only the look of the controls.

#include <QIcon>
#include <QPixmap>
#include <QString>

// Activates the skin for the whole application; doing it again changes nothing.
void ApplyWoodSkin();

// A picture of the program (images/<name>.svg among the resources) drawn at a size.
QPixmap SkinPixmap(const QString& name, const QSize& size);
// The program's icon.
QIcon ProgramIcon();

// The interface language: Qt's own texts (dialog buttons, file dialogs, context menus) in
// Simplified Chinese whatever the system locale, and the Chinese locale for calendars and
// dates; file dialogs and calendars get the few texts Qt leaves in the system's language
// (InstallChineseDialogs). Called once by the application object.
void UseChineseInterface();
