#include "gui/TambrixSrvFrm.h"

#include "core/Errors.h"
#include "core/Reporter.h"
#include "db/ADOHelper.h"
#include "db/SettingValues.h"
#include "gui/GuiApplication.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

constexpr int kEditWidth = 237;

} // namespace

TFrmTambrixSrv::TFrmTambrixSrv(QWidget* owner) : QWidget(owner) {
    setObjectName(QStringLiteral("FrmTambrixSrv"));
    setWindowTitle(QStringLiteral("设置Tambrix数据库连接"));
    setFixedSize(413, 213);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    column->addLayout(grid);
    column->addStretch(1);

    struct Row {
        const char* label;
        const char* labelName;
        const char* editName;
        QLineEdit** edit;
    };
    const Row rows[] = {
        {"数据源(&Data Source) :", "lblDataSource", "edDataSource", &edDataSource},
        {"数据库(&Database) :", "lblDatabase", "edDatabase", &edDatabase},
        {"用户名(&User ID) :", "lblUserID", "edUserID", &edUserID},
        {"密   码(&Password) :", "lblPassword", "edPassword", &edPassword},
    };
    int line = 0;
    for (const Row& row : rows) {
        auto* label = new QLabel(QString::fromUtf8(row.label), this);
        label->setObjectName(QString::fromLatin1(row.labelName));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(row.editName));
        edit->setFixedWidth(kEditWidth);
        label->setBuddy(edit);
        grid->addWidget(label, line, 0);
        grid->addWidget(edit, line, 1);
        *row.edit = edit;
        ++line;
    }
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    // Shown when the stored password cannot be deciphered: the other values were read and stay.
    lblPasswordNote = new QLabel(QStringLiteral("已存的密码无法解密，请重新输入密码"), this);
    lblPasswordNote->setObjectName(QStringLiteral("lblPasswordNote"));
    lblPasswordNote->setStyleSheet(QStringLiteral("color: red;"));
    lblPasswordNote->setVisible(false);

    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    btnSave->setMinimumWidth(75);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblPasswordNote);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    column->addLayout(buttons);

    setTabOrder(btnSave, edDataSource);
    setTabOrder(edDataSource, edDatabase);
    setTabOrder(edDatabase, edUserID);
    setTabOrder(edUserID, edPassword);
    btnSave->setFocus();
}

void TFrmTambrixSrv::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrmTambrixSrv::FormShow() {
    // The file every report reads; until the user's own exists, the system-wide one is shown.
    const ConfigLocation location = CurrentConfigLocation();
    m_configPath = location.path;
    RunGuarded([this, &location] {
        // A password that cannot be deciphered (a file from another key, a damaged value) is
        // reported and left empty, with a note; the values read before it are shown, so that
        // a save keeps them.
        ConnectionSettings settings;
        std::exception_ptr passwordError;
        try {
            ReadConnectionSettings(location.readPath, SybaseKind(), &settings);
        } catch (const EConvertError&) {
            passwordError = std::current_exception();
        } catch (const EAESError&) {
            passwordError = std::current_exception();
        }
        edDataSource->setText(settings.dataSource);
        edUserID->setText(settings.userId);
        edPassword->setText(settings.password);
        edDatabase->setText(settings.database);
        lblPasswordNote->setVisible(passwordError != nullptr);
        if (passwordError)
            std::rethrow_exception(passwordError);
    });
}

void TFrmTambrixSrv::btnSaveClick() {
    RunGuarded([this] {
        if (m_configPath.isEmpty())
            m_configPath = ConfigFilePath();
        ConnectionSettings settings;
        // A value that cannot be saved, or that no query could use, is refused here rather than
        // at every login; nothing is saved and the edit with it gets the focus.
        const struct {
            SettingField field;
            QLineEdit* edit;
            QString* value;
        } fields[] = {{SettingField::DataSource, edDataSource, &settings.dataSource},
                      {SettingField::Database, edDatabase, &settings.database},
                      {SettingField::UserId, edUserID, &settings.userId},
                      {SettingField::Password, edPassword, &settings.password}};
        for (const auto& f : fields) {
            *f.value = SavedSettingValue(f.field, f.edit->text());
            const QString problem = UnsavableSetting(f.field, *f.value);
            if (!problem.isEmpty()) {
                f.edit->setFocus();
                throw EDatabaseError(problem);
            }
        }
        SaveSybaseSettings(m_configPath, settings);
        Reporter().infoBox(QStringLiteral("温馨提示"), QStringLiteral("保存成功！"));
        closeWindow();
    });
}

void TFrmTambrixSrv::keyPressEvent(QKeyEvent* event) {
    // btnSave is the default button: Enter in any edit presses it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        btnSave->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFrmTambrixSrv::closeWindow() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}
