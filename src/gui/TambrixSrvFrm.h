#pragma once
// The database settings window: the "sybase" section of config.ini in four edits, saved with
// the password enciphered. It reads and writes the config.ini that every report reads
// (CurrentConfigLocation).

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class TFrmTambrixSrv : public QWidget {
    Q_OBJECT
public:
    explicit TFrmTambrixSrv(QWidget* owner = nullptr);

    // The config.ini located when the window was first shown: the one it saves to (it shows the
    // system-wide file's values while the user has no file of his own).
    const QString& configPath() const { return m_configPath; }

    // Writes the four edits to the file, tells the user and closes the window. A value that
    // cannot be saved (UnsavableSetting) is refused with its message; nothing is written.
    void btnSaveClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void closeWindow();

    QLineEdit* edDataSource = nullptr;
    QLineEdit* edDatabase = nullptr;
    QLineEdit* edUserID = nullptr;
    QLineEdit* edPassword = nullptr;
    QPushButton* btnSave = nullptr;
    QLabel* lblPasswordNote = nullptr;

    QString m_configPath;
    bool m_shown = false;
};
