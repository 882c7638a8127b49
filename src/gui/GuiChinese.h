#pragma once
// The last English words of Qt's own dialogs, in Chinese: the file dialog's sizes, file types
// and dates (Qt writes them in the system's locale, "Folder", "13 Dec", "KiB"), and the
// calendar's heading, which Qt writes month first ("十一月 2026") where a Chinese reader expects
// "2026年11月". Installed once for the application by UseChineseInterface().

#include <QIdentityProxyModel>
#include <QString>

class QCalendarWidget;
class QDateTime;
class QFileDialog;
class QFileInfo;

// Every file dialog and calendar of the application from now on gets the texts below, as it is
// first shown.
void InstallChineseDialogs();

// A calendar's heading as "2026年" "11月", the year first; its month menu as "1月" … "12月".
void UseChineseCalendarHeading(QCalendarWidget* calendar);
// A file dialog of Qt's own (not the desktop's) with the texts of ChineseFileModel.
void UseChineseFileDetails(QFileDialog* dialog);

// The size, type and date columns of a file dialog: "12.5 KB", "文件夹", "XLSX 文件",
// "2026/12/13 06:30".
class ChineseFileModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QString sizeText(qint64 bytes);
    static QString typeText(const QFileInfo& info);
    static QString timeText(const QDateTime& time);
};
