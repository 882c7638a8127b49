// What the windows tell the user: numbers that look like numbers (right-aligned, amounts with
// two decimals as the totals have them), a word after a search that finds nothing, save dialogs
// that start in the documents folder and say where a file went, the pack's progress in the
// user's words, and the few texts of Qt's own dialogs that stayed English.

#include "ReportWindowTest.h"

#include "common/DemoFixture.h"
#include "gui/GuiChinese.h"
#include "gui/GuiGridView.h"
#include "gui/GuiSaveDialog.h"
#include "report/ResultGrid.h"
#include "reports/PackCommand.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <functional>

namespace {

// Answers the modal windows the program opens, one after the other: the handler gets each
// new one (and, for a window it keeps open, the same one again on every tick).
class ModalAnswerer : public QObject {
public:
    // Polls every 10 ms for the active modal widget. QTimer also fires inside a modal dialog's own
    // event loop, so the handler runs while the code that opened the dialog is blocked. A window
    // that stays open is passed again on every tick until it closes.
    explicit ModalAnswerer(std::function<void(QWidget*)> handler) : m_handler(std::move(handler)) {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (QWidget* w = QApplication::activeModalWidget())
                m_handler(w);
        });
        m_timer.start(10);
    }

private:
    // Called with each modal window found; it must tolerate being called repeatedly for the same
    // window.
    std::function<void(QWidget*)> m_handler;
    QTimer m_timer;
};

// Whether the text holds a Latin letter.
bool hasLatin(const QString& text) {
    // Only the ASCII ranges a-z and A-Z count; accented or full-width letters do not.
    for (QChar ch : text)
        if ((ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ||
            (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')))
            return true;
    return false;
}

} // namespace

// Built on ReportWindowTest's helpers: open, control, clickAndWait, triggerMenu and its reporter.
// setUpOnce runs once for the run and setUpEach before each test.
class TestGuiFeedback : public ReportWindowTest {
    Q_OBJECT
private slots:
    // The current folder becomes m_work, so a dialog that started in the current folder would fail
    // the startFolder != currentPath checks below.
    void initTestCase() {
        setUpOnce();
        QVERIFY(m_work.isValid());
        // The program may be started from any folder: the dialogs must not start there.
        QDir::setCurrent(m_work.path());
    }
    void init() { setUpEach(); }
    void cleanup() { closeMainWindow(); }

    void numbersLookLikeNumbers_data();
    void numbersLookLikeNumbers();
    void aSearchThatFindsNothingSaysSo();
    void pdfDialogStartsInTheDocumentsAndSaysWhere();
    void packNamesWhatTheUserKnows();
    void fileDialogDetailsInChinese();
    void calendarHeadingYearFirst();

private:
    QTemporaryDir m_work;
};

// numbers lists every column that must be right-aligned. For the arrears row only column 4 is
// numeric, and it is also the amount column.
void TestGuiFeedback::numbersLookLikeNumbers_data() {
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QList<int>>("numbers"); // the columns of counts or amounts
    QTest::addColumn<int>("amount");         // the column of amounts, or -1
    QTest::newRow("arrears") << "欠款查询"
                             << "FrmBalance"
                             << "btnAll" << QList<int>{4} << 4;
    QTest::newRow("stations") << "按借还站点分类"
                              << "FrmLoanStation"
                              << "btnLoan" << QList<int>{0, 2} << -1;
    QTest::newRow("distribution") << "借阅数量分布"
                                  << "FrmLoanDistribute"
                                  << "btnStat" << QList<int>{3} << -1;
}

// Runs the report on the demo data, then checks the alignment of each column in the model's first
// row. For the amount column it also checks each shown value's format, its numeric equality with
// the grid's text, and the column's width.
void TestGuiFeedback::numbersLookLikeNumbers() {
    QFETCH(QString, leaf);
    QFETCH(QString, name);
    QFETCH(QString, button);
    QFETCH(QList<int>, numbers);
    QFETCH(int, amount);
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open(leaf, name);
    QVERIFY(w);
    clickAndWait(w, button);
    auto* view = control<GridView>(w, "sg");
    const ResultGrid& grid = *view->grid();
    QVERIFY(grid.rowCount() > 2);
    QAbstractItemModel* model = view->model();
    for (int c = 0; c < grid.colCount(); ++c) {
        const auto align = Qt::Alignment(model->index(0, c).data(Qt::TextAlignmentRole).toInt());
        QCOMPARE(bool(align & Qt::AlignRight), numbers.contains(c));
    }
    if (amount < 0)
        return;
    // Amounts as the money total shows them; the grid keeps the database's text (copies and
    // workbooks read it), and the column is wide enough for what it shows.
    static const QRegularExpression money(QStringLiteral("^-?\\d{1,3}(,\\d{3})*\\.\\d{2}$"));
    bool reformatted = false;
    int widest = 0;
    for (int r = 1; r < grid.rowCount(); ++r) {
        // Grid row r is shown in model row r - 1, so the grid's first row is not among the model's
        // rows.
        const QString shown = model->index(r - 1, amount).data().toString();
        QVERIFY2(money.match(shown).hasMatch(), qPrintable(shown));
        // Commas are stripped and both texts are parsed in the C locale, so the comparison does
        // not depend on the machine's locale.
        QCOMPARE(QLocale::c().toDouble(QString(shown).remove(QLatin1Char(','))),
                 QLocale::c().toDouble(grid.cell(amount, r)));
        reformatted = reformatted || shown != grid.cell(amount, r);
        widest = std::max(widest, view->fontMetrics().horizontalAdvance(shown));
    }
    QVERIFY(reformatted); // the demo has balances such as -60 and -59.5
    // The column must hold the widest shown value with at least 4 pixels to spare.
    QVERIFY(view->columnWidth(amount) >= widest + 4);
    QVERIFY(control<QLabel>(w, "lblTotalMoney")->text().contains(QLatin1Char('.')));
}

// The keyword is padded with spaces; the note must quote it trimmed. The total must read 0, and
// the note must disappear again after a run that finds rows.
void TestGuiFeedback::aSearchThatFindsNothingSaysSo() {
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open("欠款查询", "FrmBalance");
    QVERIFY(w);
    auto* note = control<QLabel>(w, "lblBusy");
    control<QLineEdit>(w, "edKeyword")->setText(QStringLiteral(" NOSUCHCARD "));
    clickAndWait(w, QStringLiteral("btnSearch"));
    QCOMPARE(control<QLabel>(w, "lblTotal")->text(), QStringLiteral("0"));
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), QStringLiteral("没有图书证号为“NOSUCHCARD”的读者。"));
    // The next run with rows takes the note away.
    clickAndWait(w, QStringLiteral("btnAll"));
    QVERIFY(control<QLabel>(w, "lblTotal")->text().toInt() > 0);
    QVERIFY(!note->isVisible());
}

// The first file dialog is answered by recording its start folder and suggested name, then
// accepting target. The start folder must be the documents folder, or home when that does not
// exist, never the current folder. One info must name the saved file.
void TestGuiFeedback::pdfDialogStartsInTheDocumentsAndSaysWhere() {
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open("按借还站点分类", "FrmLoanStation");
    QVERIFY(w);
    clickAndWait(w, QStringLiteral("btnLoan"));
    const QString target = m_work.filePath(QStringLiteral("站点.pdf"));
    QString startFolder, suggested;
    ModalAnswerer answer([&](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            startFolder = dialog->directory().absolutePath();
            // value(0) gives an empty string if nothing is preselected, which then fails the name
            // check.
            suggested = dialog->selectedFiles().value(0);
            dialog->selectFile(target);
            static_cast<QDialog*>(dialog)->accept();
        }
    });
    // trigger returns only after the dialog is closed and the PDF is written, so the checks below
    // see the finished result.
    control<GridView>(w, "sg")->findChild<QAction*>(QStringLiteral("actExportPdf"))->trigger();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QCOMPARE(startFolder,
             QDir(QDir(documents).exists() ? documents : QDir::homePath()).absolutePath());
    QVERIFY(startFolder != QDir::currentPath());
    QVERIFY2(QFileInfo(suggested).fileName().startsWith(QStringLiteral("按借还站点分类_借书_")),
             qPrintable(suggested));
    QVERIFY(QFile::exists(target));
    QCOMPARE(reporter.infos.size(), 1);
    QVERIFY2(reporter.infos.first().contains(QDir::toNativeSeparators(target)),
             qPrintable(reporter.infos.first()));
}

// The pack command opens several modal windows in turn: the FrmPack period dialog, a file dialog,
// a progress dialog and message boxes. One handler answers each kind, and triggerMenu returns once
// the pack is done.
void TestGuiFeedback::packNamesWhatTheUserKnows() {
    DemoFixture demo;
    QVERIFY(demo.setUp());
    const QString target = m_work.filePath(QStringLiteral("pack.xlsx"));
    QFile::remove(target);
    QString startFolder, progressTitle;
    QStringList steps;
    ModalAnswerer answer([&](QWidget* modal) {
        if (auto* progress = qobject_cast<QProgressDialog*>(modal)) {
            progressTitle = progress->windowTitle();
            // Labels are recorded once each and only as often as the timer samples them, so steps
            // shown between ticks can be missed. The check below covers the seen ones, and
            // PackStepText is checked directly.
            if (!steps.contains(progress->labelText()))
                steps.append(progress->labelText());
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            startFolder = dialog->directory().absolutePath();
            dialog->selectFile(target);
            static_cast<QDialog*>(dialog)->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->accept();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            if (dialog->objectName() == QLatin1String("FrmPack")) {
                // A period with loans in the demo.
                dialog->findChild<QDateEdit*>(QStringLiteral("deStartDate"))
                    ->setDate(QDate(2026, 5, 1));
                dialog->findChild<QDateEdit*>(QStringLiteral("deEndDate"))
                    ->setDate(QDate(2026, 5, 31));
                dialog->accept();
            }
        }
    });
    QVERIFY(triggerMenu(QStringLiteral("PackClick")));
    QVERIFY(QFile::exists(target));
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
    QVERIFY(startFolder != QDir::currentPath());
    QCOMPARE(progressTitle, QStringLiteral("统计报表包"));
    // Each step names the report by its caption and the sheet it fills.
    QVERIFY(!steps.isEmpty());
    // Worked example: PackStepText(0, 21) gives step number 1 of 21. The colon and the brackets
    // are full-width, and the brackets hold the sheet name.
    static const QRegularExpression step(QStringLiteral("^正在统计 \\d+/21：[^（]+（[^）]+）$"));
    for (const QString& s : steps)
        QVERIFY2((step.match(s).hasMatch() || s == QStringLiteral("正在写入工作簿…") ||
                  s == QStringLiteral("正在生成统计报表包…")) &&
                     !hasLatin(s),
                 qPrintable(s));
    QCOMPARE(PackStepText(0, 21), QStringLiteral("正在统计 1/21：按部门分类（部门-借书）"));
}

// A folder with one subfolder and a 3000-byte file is shown in Qt's own file dialog in detail
// view. The headers and the first four columns of both rows are collected. 3000 / 1024 ≈ 2.93,
// shown as "2.9 KB" rather than with a KiB unit.
void TestGuiFeedback::fileDialogDetailsInChinese() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("子文件夹")));
    QFile file(dir.filePath(QStringLiteral("读者.xlsx")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'x'));
    file.close();

    QFileDialog dialog(nullptr, QStringLiteral("选择Excel"), dir.path());
    // Without this option the platform's dialog could be used, and it has no treeView child to
    // inspect.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(tree);
    QAbstractItemModel* model = tree->model();
    // QTRY waits because the dialog's file system model fills its rows asynchronously.
    QTRY_COMPARE(model->rowCount(tree->rootIndex()), 2);
    QStringList texts;
    for (int c = 0; c < model->columnCount(tree->rootIndex()); ++c)
        texts.append(model->headerData(c, Qt::Horizontal).toString());
    QStringList folder, book;
    for (int r = 0; r < 2; ++r) {
        QStringList row;
        for (int c = 0; c < 4; ++c)
            row.append(model->index(r, c, tree->rootIndex()).data().toString());
        (row[0] == QStringLiteral("子文件夹") ? folder : book) = row;
    }
    QCOMPARE(texts, (QStringList{"名称", "大小", "类型", "修改日期"}));
    QCOMPARE(folder.at(2), QStringLiteral("文件夹"));
    QCOMPARE(book.at(1), QStringLiteral("2.9 KB"));
    QCOMPARE(book.at(2), QStringLiteral("XLSX 文件"));
    // The modified date must read as year/month/day then hours:minutes, all zero-padded.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}$"))
                 .match(book.at(3))
                 .hasMatch(),
             qPrintable(book.at(3)));
    // Nothing of the system's English is left.
    for (const QString& t : texts + folder + book)
        QVERIFY2(!t.contains(QStringLiteral("KiB")) && !t.contains(QStringLiteral("Folder")),
                 qPrintable(t));
}

// Opens the end date's pop-up calendar and checks that the year button sits left of the month
// button. Both must follow the shown month, including December to January, where the year changes.
void TestGuiFeedback::calendarHeadingYearFirst() {
    QVERIFY(clickLeaf("借还历史记录"));
    auto* edit = control<QDateEdit>(activeMdiChild(), "deEndDate");
    edit->setDate(QDate(2026, 11, 13));
    // The drop-down calendar, opened by its arrow.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::KeyboardModifiers(),
                      QPoint(edit->width() - 6, edit->height() / 2));
    QCalendarWidget* calendar = edit->calendarWidget();
    QTRY_VERIFY(calendar->isVisible());
    auto* year = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
    auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    QVERIFY(year && month);
    QTRY_COMPARE(year->text(), QStringLiteral("2026年"));
    QCOMPARE(month->text(), QStringLiteral("11月"));
    // QTRY waits for the buttons' layout to settle once the pop-up is shown.
    QTRY_VERIFY(year->geometry().right() < month->geometry().left()); // "2026年11月"
    // It follows the month shown.
    QTest::mouseClick(calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")),
                      Qt::LeftButton);
    QCOMPARE(year->text(), QStringLiteral("2026年"));
    QCOMPARE(month->text(), QStringLiteral("12月"));
    calendar->showNextMonth();
    QCOMPARE(year->text(), QStringLiteral("2027年"));
    QCOMPARE(month->text(), QStringLiteral("1月"));
    // Escape closes the pop-up before the window is closed in cleanup.
    QTest::keyClick(calendar, Qt::Key_Escape);
}

TAMBRIX_GUI_TEST_MAIN(TestGuiFeedback)
#include "tst_gui_feedback.moc"
