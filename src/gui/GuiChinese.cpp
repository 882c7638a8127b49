/*
 * Gives Qt's own calendars and non-native file dialogs Chinese texts as each is first shown. An
 * application-wide event filter catches every widget's Show event and sends each calendar and file
 * dialog to the matching Use… function. Calendars get their year button moved before the month and
 * their heading rewritten, and file dialogs get a ChineseFileModel as proxy. A widget that was
 * handled carries the kDone property, so later Show events leave it alone.
 */
#include "gui/GuiChinese.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>

namespace {

// The marker property name. Show fires every time a widget appears, so without it signals would be
// connected again and again.
const char kDone[] = "tambrixChinese";

// Sees each file dialog and calendar as it is first shown.
class DialogWatcher : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            if (auto* calendar = qobject_cast<QCalendarWidget*>(watched))
                UseChineseCalendarHeading(calendar);
            else if (auto* dialog = qobject_cast<QFileDialog*>(watched))
                UseChineseFileDetails(dialog);
        }
        // Returning false lets the event continue to the widget's normal handling.
        return false;
    }
};

// Writes the heading's texts from the month shown.
void writeHeading(QCalendarWidget* calendar, QToolButton* year, QToolButton* month) {
    year->setText(QStringLiteral("%1年").arg(calendar->yearShown()));
    month->setText(QStringLiteral("%1月").arg(calendar->monthShown()));
}

} // namespace

void InstallChineseDialogs() {
    // A call made before the application object exists returns without setting done, so a later
    // call can still install the filter.
    static bool done = false;
    if (done || !QCoreApplication::instance())
        return;
    done = true;
    // The filter is parented to the application, so it lives exactly as long as the application
    // does.
    QCoreApplication::instance()->installEventFilter(
        new DialogWatcher(QCoreApplication::instance()));
}

void UseChineseCalendarHeading(QCalendarWidget* calendar) {
    if (!calendar || calendar->property(kDone).toBool())
        return;
    auto* year = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
    auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    auto* edit = calendar->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
    QWidget* bar = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
    auto* row = bar ? qobject_cast<QHBoxLayout*>(bar->layout()) : nullptr;
    // These children are found by Qt's internal object names. If any required one is missing, the
    // calendar is left unmarked and untouched; the year editor is optional.
    if (!year || !month || !row)
        return;
    calendar->setProperty(kDone, true);

    // The year, with the room its editor takes while it is edited, goes before the month.
    const int at = row->indexOf(year);
    // Example: the row is [month, spacer, year], so monthAt=0 and at=2. Taking the spacer gives
    // [month, year], taking the year gives [month], and the year is inserted at 0. The spacer then
    // goes at 1, giving [year, spacer, month].
    const int monthAt = row->indexOf(month);
    if (at > monthAt && monthAt >= 0) {
        QLayoutItem* room = nullptr;
        for (int i = monthAt + 1; i < at; ++i)
            if (row->itemAt(i)->spacerItem()) {
                room = row->takeAt(i);
                break;
            }
        // The year's index is looked up again because taking the spacer shifted it.
        QLayoutItem* yearItem = row->takeAt(row->indexOf(year));
        const int before = row->indexOf(month);
        row->insertItem(before, yearItem);
        if (room)
            row->insertItem(before + 1, room);
    }
    // Each menu action carries its month number as data; only actions with data 1 to 12 are
    // renamed.
    if (QMenu* menu = month->menu())
        for (QAction* a : menu->actions())
            if (a->data().toInt() >= 1 && a->data().toInt() <= 12)
                a->setText(QStringLiteral("%1月").arg(a->data().toInt()));

    // Qt writes its own texts whenever the month shown changes or the year was typed; ours
    // follow right after.
    writeHeading(calendar, year, month);
    // The year button is the connection's context, so the connections go away when that button is
    // destroyed.
    QObject::connect(calendar, &QCalendarWidget::currentPageChanged, year,
                     [calendar, year, month] { writeHeading(calendar, year, month); });
    if (edit)
        QObject::connect(edit, &QSpinBox::editingFinished, year,
                         [calendar, year, month] { writeHeading(calendar, year, month); });
}

void UseChineseFileDetails(QFileDialog* dialog) {
    // A dialog of the desktop's own has no widgets of Qt's (and no layout).
    if (!dialog || dialog->property(kDone).toBool() || !dialog->layout())
        return;
    dialog->setProperty(kDone, true);
    // A dialog that already has a ChineseFileModel does not get a second proxy.
    if (!qobject_cast<ChineseFileModel*>(dialog->proxyModel()))
        dialog->setProxyModel(new ChineseFileModel(dialog));
}

QVariant ChineseFileModel::data(const QModelIndex& index, int role) const {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    // Only display texts of columns 1 to 3 are replaced, and only over a QFileSystemModel. The
    // name column, headers and other roles pass through unchanged.
    if (!files || role != Qt::DisplayRole || index.column() < 1 || index.column() > 3)
        return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const QFileInfo info = files->fileInfo(source);
    switch (index.column()) {
    case 1:
        // Folders show no size.
        return info.isDir() ? QString() : sizeText(info.size());
    case 2:
        return typeText(info);
    default:
        // Column 3, the modification time.
        return timeText(files->lastModified(source));
    }
}

QVariant ChineseFileModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The section check keeps the index inside the four names.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section <= 3) {
        static const char* const names[] = {"名称", "大小", "类型", "修改日期"};
        return QString::fromUtf8(names[section]);
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

// Examples: 1023 gives "1023 字节", 12800 gives "12.5 KB", and 153600 gives "150 KB". Values under
// 100 keep one decimal. Units stop at TB, so anything larger stays a count of TB.
QString ChineseFileModel::sizeText(qint64 bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(bytes);
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    // The C locale writes a dot as the decimal sign, whatever the system's locale is.
    return QLocale::c().toString(value, 'f', value < 100 ? 1 : 0) + QLatin1Char(' ') +
           QLatin1String(units[unit]);
}

QString ChineseFileModel::typeText(const QFileInfo& info) {
    if (info.isDir())
        return QStringLiteral("文件夹");
    const QString suffix = info.suffix();
    // The suffix is the text after the last dot: "a.tar.gz" gives "GZ 文件", and a name with no dot
    // gives "文件" alone.
    return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
}

// An invalid time gives an empty cell.
QString ChineseFileModel::timeText(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("yyyy/MM/dd HH:mm")) : QString();
}
