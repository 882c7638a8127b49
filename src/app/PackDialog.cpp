/*
 * Runs the 统计报表包 command from start to finish on the calling thread: a modal dialog for the
 * period, then a save path, then WriteStatisticsPack on a std::thread while a local QEventLoop
 * keeps the windows responding. The worker reports back only by queuing lambdas onto that loop, so
 * only the GUI thread touches the progress window. The loop quits when the worker posts its last
 * call, and the worker is joined before any result is shown. A cancellation ends with a note that
 * no file was written; any other exception from the pack leaves this function.
 */
#include "app/PackDialog.h"

#include "core/Errors.h"
#include "core/Reporter.h"
#include "db/QueryControl.h"
#include "gui/GuiSaveDialog.h"
#include "reports/PackCommand.h"

#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFormLayout>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <exception>
#include <thread>

void RunStatisticsPackDialog(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("FrmPack"));
    dialog.setWindowTitle(QStringLiteral("统计报表包"));
    auto* form = new QFormLayout(&dialog);
    auto* from = new QDateEdit(PackDefaultStart(), &dialog);
    auto* to = new QDateEdit(PackDefaultEnd(), &dialog);
    from->setObjectName(QStringLiteral("deStartDate"));
    to->setObjectName(QStringLiteral("deEndDate"));
    for (QDateEdit* e : {from, to}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    }
    form->addRow(QStringLiteral("起始日期:"), from);
    form->addRow(QStringLiteral("截止日期:"), to);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cancel, or closing the period dialog, ends here with nothing asked or written.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The offered file name carries the start date's year and month as six digits.
    const QString suggested =
        QStringLiteral("统计报表包_%1.xlsx").arg(from->date().toString(QStringLiteral("yyyyMM")));
    const QString path = ChooseSavePath(parent, QStringLiteral("统计报表包"), suggested,
                                        QStringLiteral("Excel 2007(*.xlsx)"));
    // An empty path from the save dialog ends here, and nothing is written.
    if (path.isEmpty())
        return;
    // The reports run on a worker, as every statement does: the windows stay alive, and 停止
    // stops the running statement (the pack then writes nothing).
    QProgressDialog progress(QStringLiteral("正在生成统计报表包…"), QStringLiteral("停止"), 0,
                             static_cast<int>(PackSheets().size()) + 1, parent);
    progress.setObjectName(QStringLiteral("PackProgress"));
    progress.setWindowTitle(QStringLiteral("统计报表包"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    // With both flags off, reaching the maximum neither hides nor resets the window; it closes
    // only after the worker has been joined.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    QueryControl control;
    QObject::connect(&progress, &QProgressDialog::canceled, &progress,
                     [&control] { control.cancel(); });
    QEventLoop loop;
    std::exception_ptr error;
    QPointer<QProgressDialog> shown(&progress);
    // The dates are read here on the GUI thread and copied into the worker, so the worker never
    // reads the date edits.
    const QDate fromDate = from->date();
    const QDate toDate = to->date();
    std::thread worker([&, fromDate, toDate] {
        try {
            WriteStatisticsPack(
                fromDate, toDate, path,
                [&](int index, int count, const QString&, qint64) {
                    const QString step = PackStepText(index, count);
                    // Queued onto the loop's thread; once 停止 has been pressed, the label and value
                    // are left as they were.
                    QMetaObject::invokeMethod(&loop, [shown, index, step] {
                        if (shown && !shown->wasCanceled()) {
                            shown->setLabelText(step);
                            shown->setValue(index);
                        }
                    });
                },
                &control);
        } catch (...) {
            error = std::current_exception();
        }
        // Posted on every path, including after a caught exception, so loop.exec() always returns;
        // it is queued behind any progress calls already posted.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); });
    });
    loop.exec();
    worker.join();
    progress.close();
    if (error) {
        try {
            // Only a cancellation is handled here; any other exception propagates from this line
            // to the caller.
            std::rethrow_exception(error);
        } catch (const EQueryCancelled&) {
            Reporter().infoBox(QStringLiteral("统计报表包"),
                               QStringLiteral("统计报表包已停止，没有写入文件。"));
            return;
        }
    }
    QMessageBox::information(parent, QStringLiteral("统计报表包"),
                             QStringLiteral("统计报表包已保存到：\n") +
                                 QDir::toNativeSeparators(path));
}
