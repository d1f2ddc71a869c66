/*
 * Builds the fixed-size login dialog and checks the entered login in one of two modes. When
 * LoginOpensConnection holds, OK logs in to the server. A refusal there leads through a database
 * probe to an offer of first set-up with the server administrator's credentials. Otherwise the
 * login is checked locally, after first storing it as the administrator's when none was stored. A
 * blue pixmap panel receives info lines drawn one below another; a failed check sets m_keepOpen,
 * which makes the override of done refuse the close that btnOKClick always asks for.
 */
#include "frmlogin.h"
#include "dmunit.h"
#include "programstate.h"
#include "languages.h"
#include "connectionlost.h"
#include "frmserveradmin.h"
#include "serversetup.h"
#include "uiseam.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace {
const QColor kPanelBlue(0, 0, 255);
const QColor kTitleYellow(255, 255, 0);
constexpr int kWidth = 360;
// Lines start at 5 and step down 13, so the third starts at 31, inside the 38-pixel panel; a
// fourth would start at 44, below it.
constexpr int kHeight = 182;
constexpr int kPanelHeight = 38;
} // namespace

TLoginForm::TLoginForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginForm"));
    setWindowTitle(QStringLiteral("Вход в систему..."));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kWidth, kHeight);

    img_info = new QLabel(this);
    img_info->setObjectName(QStringLiteral("img_info"));
    img_info->setGeometry(0, 0, kWidth, kPanelHeight);

    QPalette blue = palette();
    blue.setColor(QPalette::WindowText, kPanelBlue);

    lblLogin = new QLabel(QStringLiteral("Логин:"), this);
    lblLogin->setObjectName(QStringLiteral("lblLogin"));
    lblLogin->setPalette(blue);
    lblLogin->setGeometry(20, 56, 80, 22);
    edtLogin = new QLineEdit(this);
    edtLogin->setObjectName(QStringLiteral("edtLogin"));
    edtLogin->setGeometry(100, 55, 240, 24);

    lblPwd = new QLabel(QStringLiteral("Пароль:"), this);
    lblPwd->setObjectName(QStringLiteral("lblPwd"));
    lblPwd->setPalette(blue);
    lblPwd->setGeometry(20, 90, 80, 22);
    edtPwd = new QLineEdit(this);
    edtPwd->setObjectName(QStringLiteral("edtPwd"));
    edtPwd->setEchoMode(QLineEdit::Password);
    // Shows each hidden password character as code 42, an asterisk, in place of the style's
    // default.
    edtPwd->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    edtPwd->setGeometry(100, 89, 240, 24);

    btnOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("ОК"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setGeometry(150, 138, 90, 28);
    btnCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter in a field then triggers only OK, the default button, and never Cancel.
    btnCancel->setAutoDefault(false);
    btnCancel->setGeometry(250, 138, 90, 28);

    setTabOrder(edtLogin, edtPwd);
    setTabOrder(edtPwd, btnOK);
    setTabOrder(btnOK, btnCancel);
    edtLogin->setFocus();

    // OK goes to btnOKClick rather than to accept, so a failed check can keep the dialog open
    // through done.
    connect(btnOK, &QPushButton::clicked, this, &TLoginForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The panel, the language and the first-run switch.
    m_panel = QPixmap(kWidth, kPanelHeight);
    // m_panel is the whole blue strip; info paints onto it and then sets the label's pixmap again.
    m_panel.fill(kPanelBlue);
    m_infoTop = 5;
    img_info->setPixmap(m_panel);

    // On the server kind nothing can be read before the login, which opens
    // the connection: the panel asks for the login in the program's first
    // language, and the first set-up is offered when the server refuses it.
    if (LoginOpensConnection()) {
        // Nothing can be read before the connection, so an unknown language falls back to Russian,
        // and the administrator state is passed as Stored.
        const Language language = state().language() == Language::Unknown ? Language::Russian : state().language();
        for (const auto &[title, text] : LoginInfoLines(language, AdminLogin::Stored, false))
            info(title, text);
        return;
    }
    SetCurrentLanguage(GetMainLanguageID());
    const AdminLogin admin = ReadAdminLogin();
    // An empty stored administrator login means the next OK stores the credentials typed.
    m_firstRun = admin == AdminLogin::Empty;
    for (const auto &[title, text] : LoginInfoLines(state().language(), admin, false))
        info(title, text);
}

void TLoginForm::info(const QString &title, const QString &text)
{
    QPainter p(&m_panel);
    QFont f = font();
    f.setPointSize(8);
    // The panel's lines were laid out for a narrow 8-point face; a wider one
    // is narrowed until the line fits rather than cut at the edge.
    const int room = m_panel.width() - 15 - 4;
    const int wanted = QFontMetrics(f).horizontalAdvance(title + text);
    if (wanted > room)
        f.setStretch(std::max(60, room * 100 / wanted));
    p.setFont(f);
    const QFontMetrics fm(f);
    int x = 15;
    if (!title.isEmpty()) {
        p.setPen(kTitleYellow);
        p.drawText(x, m_infoTop + fm.ascent(), title);
        x += fm.horizontalAdvance(title);
    }
    if (!text.isEmpty()) {
        p.setPen(Qt::white);
        p.drawText(x, m_infoTop + fm.ascent(), text);
    }
    p.end();
    m_infoTop += 13;
    img_info->setPixmap(m_panel);
}

void TLoginForm::SetTranslate()
{
    setWindowTitle(QStringLiteral("Login..."));
    lblLogin->setText(QStringLiteral("Login:"));
    lblPwd->setText(QStringLiteral("Password:"));
}

void TLoginForm::showEvent(QShowEvent *event)
{
    // Each show starts with the switch cleared, so a refusal left from an earlier run of the
    // dialog cannot block closing.
    m_keepOpen = false;
    // Only English replaces texts here; any other language keeps the Russian set at construction.
    if (state().language() == Language::English)
        SetTranslate();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    QDialog::showEvent(event);
}

bool TLoginForm::event(QEvent *event)
{
    // Each activation clears the switch as well, so a keep-open request does not survive the
    // window being activated again.
    if (event->type() == QEvent::WindowActivate)
        m_keepOpen = false;
    return QDialog::event(event);
}

void TLoginForm::btnOKClick()
{
    const QString login = edtLogin->text();
    const QString pwd = edtPwd->text();
    // An empty field only gets the focus; no check runs, and the dialog stays open.
    if (login.isEmpty()) {
        edtLogin->setFocus();
        m_keepOpen = true;
    } else if (pwd.isEmpty()) {
        edtPwd->setFocus();
        m_keepOpen = true;
    } else {
        // The password hash is slow on purpose; show that work is going on.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard restores the cursor on every way out of this block, including the early return
        // and exceptions.
        const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        if (LoginOpensConnection()) {
            if (!serverLogin(login, pwd)) {
                // serverLogin already closed the dialog with BackToConnection. Returning skips the
                // done(Accepted) below, which would overwrite that result.
                if (result() == BackToConnection)
                    return;
                edtLogin->setFocus();
                m_keepOpen = true;
            }
        } else {
            // Stored once: a later OK in the same dialog must not overwrite them.
            if (m_firstRun && SetAdminCredentials(login, pwd))
                m_firstRun = false;
            if (!CheckLogin(login, pwd)) {
                edtLogin->setFocus();
                m_keepOpen = true;
            }
        }
    }
    done(QDialog::Accepted);
}

bool TLoginForm::serverLogin(const QString &login, const QString &pwd)
{
    bool serverFailure = false;
    bool loggedIn = false;
    // serverFailure separates a failure of the server itself, which sends start-up back to the
    // connection dialog, from a failure that leaves the dialog open for another try.
    switch (LogIn(login, pwd, &serverFailure)) {
    case LoginOutcome::LoggedIn:
        loggedIn = true;
        break;
    case LoginOutcome::Refused:
        loggedIn = refusedByServer(login, pwd);
        break;
    case LoginOutcome::Failed:
        if (serverFailure) {
            // QDialog::done is called directly, bypassing the override, so the keep-open switch
            // cannot refuse this result.
            QDialog::done(BackToConnection);
            return false;
        }
        break;
    }
    // The interface language lives in the database, open only now.
    if (loggedIn)
        SetCurrentLanguage(GetMainLanguageID());
    return loggedIn;
}

bool TLoginForm::refusedByServer(const QString &login, const QString &pwd)
{
    // The server refuses a login to a database it cannot open, and to one
    // not set up yet, as it refuses a wrong password: what it says of the
    // database comes first, before any set-up or server password is asked.
    switch (ProbeServerDatabase()) {
    case ServerDatabaseState::Unreachable:
        ui().message(this, ServerOpenMessage(ServerOpenFailure::Unreachable, state().language(), state().HostName,
                                             state().DatabaseName),
                     UiSeam::Icon::Error);
        QDialog::done(BackToConnection);
        return false;
    case ServerDatabaseState::CannotOpen:
        ui().message(this, CannotOpenDatabaseMessage(), UiSeam::Icon::Error);
        QDialog::done(BackToConnection);
        return false;
    case ServerDatabaseState::NotSetUp:
        ui().message(this, DatabaseNotSetUpMessage(), UiSeam::Icon::Information);
        break;
    case ServerDatabaseState::SetUp:
        break;
    }
    // A refusal on a database that is already set up gets the same offer; declining it leaves the
    // refusal standing.
    return offerFirstSetUp(login, pwd);
}

bool TLoginForm::offerFirstSetUp(const QString &login, const QString &pwd)
{
    const QString question =
        QStringLiteral("Сервер не принял логин и пароль.\n\nЕсли вы администратор программы и входите в эту базу "
                       "данных впервые (новую или созданную прежней версией программы), ее можно подготовить с "
                       "именем и паролем администратора сервера. Подготовить?\n\n"
                       "The server refused the login and password.\n\nIf you are the program's administrator and "
                       "log in to this database for the first time (a new one, or one made by an earlier release), "
                       "it can be set up with the server administrator's name and password. Set it up?");
    // Declining counts as a failed login: btnOKClick moves focus to the login field and keeps the
    // dialog open.
    if (!ui().confirm(this, question))
        return false;
    for (;;) {
        // Each pass builds a fresh dialog, so after a refused server password the name starts
        // again as SYSDBA and the password is asked for anew.
        TServerAdminForm admin(this);
        if (ui().execDialog(&admin) != QDialog::Accepted)
            return false;
        // The program login and password typed in this dialog are passed along with the server
        // administrator's name and password.
        switch (SetUpServerAdministrator(login, pwd, admin.edtUser->text(), admin.edtPwd->text())) {
        case ServerSetupOutcome::Done:
            return true;
        case ServerSetupOutcome::ServerAdminRefused:
            ui().message(this, ServerOpenMessage(ServerOpenFailure::Login, state().language(), state().HostName,
                                                 state().DatabaseName),
                         UiSeam::Icon::Warning);
            continue; // asked again
        case ServerSetupOutcome::Unavailable:
            QDialog::done(BackToConnection);
            return false;
        case ServerSetupOutcome::NotTheAdministrator:
        case ServerSetupOutcome::Failed:
            // These outcomes end the offer as a refused login, and no message is shown for them
            // here.
            return false;
        }
    }
}

void TLoginForm::done(int result)
{
    if (m_keepOpen) {
        m_keepOpen = false;
        // A refused close sets the result to 0, QDialog::Rejected, and leaves the dialog visible.
        setResult(0);
        return;
    }
    QDialog::done(result);
}
