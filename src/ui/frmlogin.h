#pragma once
// The login dialog shown by start-up before the main window works.
#include <QDialog>
#include <QPixmap>

#include "login.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TLoginForm : public QDialog {
    Q_OBJECT
public:
    // Creation: prepares the info panel, reads the interface language and
    // whether this is the first run, and draws the panel's lines.
    explicit TLoginForm(QWidget *parent = nullptr);

    // The result when the server could not be reached or could not open the
    // database (the message was shown): start-up asks where it is again.
    static constexpr int BackToConnection = 2;

    // Draws one line of the info panel: a yellow title and a white text.
    void info(const QString &title, const QString &text);
    // English caption and labels; the buttons keep their captions.
    void SetTranslate();

    QLabel *img_info = nullptr;
    QLabel *lblLogin = nullptr;
    QLineEdit *edtLogin = nullptr;
    QLabel *lblPwd = nullptr;
    QLineEdit *edtPwd = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

public slots:
    void btnOKClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    // Every close passes here: a close asked for while the keep-open switch
    // is set is refused, and the switch is cleared.
    void done(int result) override;

private:
    // The server kind: the login opens the connection as the user's account.
    // Returns whether the dialog may close with OK.
    bool serverLogin(const QString &login, const QString &pwd);
    // A login the server refused: what the database's state tells, then
    // the first set-up offered. Returns whether the administrator is
    // logged in.
    bool refusedByServer(const QString &login, const QString &pwd);
    // A login the server refused may be the administrator's first on this
    // database: with the server administrator's name and password the
    // account is made. Returns whether the administrator is logged in.
    bool offerFirstSetUp(const QString &login, const QString &pwd);

    QPixmap m_panel;
    int m_infoTop = 5;
    bool m_firstRun = false;
    bool m_keepOpen = false;
};
