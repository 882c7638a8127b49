#pragma once
// The About box: the program's logo (a click opens the maker's home page), name and version.

#include <QWidget>

class QLabel;

class TFrmAbout : public QWidget {
    Q_OBJECT
public:
    // A normal top-level window owned by the main window; it destroys itself when closed.
    explicit TFrmAbout(QWidget* owner);

    void imgLogoClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();

    QLabel* imgLogo = nullptr;
    QLabel* lblSoftName = nullptr;
};
