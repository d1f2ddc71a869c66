/*
 * Tests of the login dialog TLoginForm against a test database: its fixed size and captions in
 * each interface language, the info panel it paints, and how OK and Cancel act on empty, wrong and
 * right pairs. Each test builds the dialog under a FakeUi, and a handler given to onDialog types
 * and presses buttons while ui().execDialog shows the dialog. The language comes from the
 * OLANGUAGE row marked ISMAIN, and a first run is one with no administrator login stored. The
 * tests change both before the dialog is built.
 */
#include "dmunit.h"
#include "fakeui.h"
#include "frmlogin.h"
#include "login.h"
#include "programstate.h"
#include "statement.h"
#include "testdb.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class LoginDialog : public DesktopDb {
protected:

    // Rows of the info panel (by pixel row) that hold yellow and white pixels.
    static std::pair<int, int> paintedLines(const QPixmap &panel)
    {
        const QImage img = panel.toImage();
        bool yellow[3] = {}, white[3] = {};
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // The 38-pixel-high panel is split into three bands of 13 rows, starting at y = 5,
                // with the band index kept within 0..2. For example, y = 2 gives -3/13 = 0
                // (truncation toward zero), y = 20 gives 1, and y = 37 gives 32/13 = 2.
                const int line = std::min(2, std::max(0, (y - 5) / 13));
                if (c.red() > 200 && c.green() > 200 && c.blue() < 80)
                    yellow[line] = true;
                if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                    white[line] = true;
            }
        // Returns how many bands hold yellow and how many hold white, each from 0 to 3. A first
        // run gives (2, 1).
        return {int(yellow[0]) + int(yellow[1]) + int(yellow[2]), int(white[0]) + int(white[1]) + int(white[2])};
    }

    // Sets both fields directly, with no key events; the dialog reads them only when OK is
    // pressed.
    static void type(TLoginForm *d, const QString &login, const QString &pwd)
    {
        d->edtLogin->setText(login);
        d->edtPwd->setText(pwd);
    }
};

TEST_F(LoginDialog, RussianLayoutAndFirstRunPanel)
{
    FakeUi fake;
    TLoginForm d;
    EXPECT_EQ(d.objectName(), "LoginForm");
    EXPECT_EQ(d.size(), QSize(360, 182));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(d.minimumSize(), d.maximumSize()) << "fixed size";
    EXPECT_EQ(d.windowTitle(), "Вход в систему...");
    EXPECT_EQ(d.lblLogin->text(), "Логин:");
    EXPECT_EQ(d.lblPwd->text(), "Пароль:");
    EXPECT_EQ(d.btnOK->text(), "ОК");
    EXPECT_EQ(d.btnCancel->text(), "Отмена");
    EXPECT_TRUE(d.btnOK->isDefault());
    EXPECT_EQ(d.edtPwd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.lblLogin->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(d.img_info->geometry(), QRect(0, 0, 360, 38));
    EXPECT_EQ(state().CurrentLanguageID, 1);
    EXPECT_EQ(ReadAdminLogin(), AdminLogin::Empty) << "a first run";
    // first run: a title with a text, then a title alone
    EXPECT_EQ(paintedLines(d.img_info->pixmap()), std::make_pair(2, 1));
    const QImage img = d.img_info->pixmap().toImage();
    // Both corners of the panel are blue: (1,1) at the top left and (359,37) at the bottom right
    // of the 360x38 panel.
    EXPECT_EQ(img.pixelColor(1, 1), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(359, 37), QColor(0, 0, 255));
}

TEST_F(LoginDialog, EnglishKeepsTheButtonCaptions)
{
    FakeUi fake;
    // Makes language 2 the only main one, so the dialog opens in English. The stored credentials
    // make this an ordinary run.
    Statement(conn(), "UPDATE OLANGUAGE SET ISMAIN = CASE WHEN ID = 2 THEN 1 ELSE 0 END").exec();
    ASSERT_TRUE(SetAdminCredentials("admin", "secret"));
    TLoginForm d;
    EXPECT_EQ(state().CurrentLanguageID, 2);
    fake.onDialog("LoginForm", [](QDialog *dlg) {
        auto *d = static_cast<TLoginForm *>(dlg);
        EXPECT_EQ(d->windowTitle(), "Login...");
        EXPECT_EQ(d->lblLogin->text(), "Login:");
        EXPECT_EQ(d->lblPwd->text(), "Password:");
        // The OK and Cancel captions stay Russian in English too.
        EXPECT_EQ(d->btnOK->text(), "ОК");
        EXPECT_EQ(d->btnCancel->text(), "Отмена");
        return PressButton(d, "btnCancel");
    });
    EXPECT_EQ(ui().execDialog(&d), QDialog::Rejected);
    EXPECT_NE(ReadAdminLogin(), AdminLogin::Empty) << "no first run";
    EXPECT_EQ(paintedLines(d.img_info->pixmap()), std::make_pair(1, 1)) << "the ordinary line";
}

TEST_F(LoginDialog, NoLanguageMarkedDrawsNothing)
{
    FakeUi fake;
    // With no language marked, CurrentLanguageID is 0: the panel gets no yellow or white band, and
    // the title is the Russian one.
    Statement(conn(), "UPDATE OLANGUAGE SET ISMAIN = 0").exec();
    TLoginForm d;
    EXPECT_EQ(state().CurrentLanguageID, 0);
    EXPECT_EQ(paintedLines(d.img_info->pixmap()), std::make_pair(0, 0));
    EXPECT_EQ(d.windowTitle(), "Вход в систему...");
}

TEST_F(LoginDialog, StaysOpenUntilAPairMatches)
{
    FakeUi fake;
    ASSERT_TRUE(SetAdminCredentials("admin", "secret"));
    // Cleared so that the check at the end sees only what the dialog itself opened.
    fake.openedUrls.clear();
    state().CurrentUserID = 1;
    TLoginForm d;
    // Counts finished signals: none while failures keep the dialog open, one after the right pair.
    QSignalSpy finished(&d, &QDialog::finished);
    fake.onDialog("LoginForm", [&](QDialog *) {
        // empty login: focus there, stay open
        type(&d, "", "secret");
        // A press that leaves the dialog open gives 0.
        EXPECT_EQ(PressButton(&d, "btnOK"), 0);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.focusWidget(), d.edtLogin);
        // empty password: focus there
        type(&d, "admin", "");
        EXPECT_EQ(PressButton(&d, "btnOK"), 0);
        EXPECT_EQ(d.focusWidget(), d.edtPwd);
        // wrong password: focus on the login
        type(&d, "admin", "wrong");
        EXPECT_EQ(PressButton(&d, "btnOK"), 0);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.focusWidget(), d.edtLogin);
        EXPECT_EQ(finished.count(), 0);
        // blanks around the login are part of it
        type(&d, " admin", "secret");
        EXPECT_EQ(PressButton(&d, "btnOK"), 0);
        type(&d, "admin", "secret");
        return PressButton(&d, "btnOK");
    });
    EXPECT_EQ(ui().execDialog(&d), QDialog::Accepted);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(fake.messages.isEmpty()) << "failures show no message";
    EXPECT_TRUE(fake.openedUrls.empty()) << "not a first run";
}

TEST_F(LoginDialog, CancelAfterFailuresCloses)
{
    FakeUi fake;
    ASSERT_TRUE(SetAdminCredentials("admin", "secret"));
    TLoginForm d;
    fake.onDialog("LoginForm", [&](QDialog *) {
        // Three wrong pairs in a row do not stop Cancel from rejecting.
        for (int i = 0; i < 3; ++i) {
            type(&d, "admin", "nope");
            PressButton(&d, "btnOK");
        }
        return PressButton(&d, "btnCancel");
    });
    EXPECT_EQ(ui().execDialog(&d), QDialog::Rejected);
}

TEST_F(LoginDialog, FirstRunStoresTheAdministratorOnce)
{
    FakeUi fake;
    TLoginForm d;
    ASSERT_EQ(ReadAdminLogin(), AdminLogin::Empty) << "a first run";
    fake.onDialog("LoginForm", [&](QDialog *) {
        type(&d, "admin", "secret");
        return PressButton(&d, "btnOK");
    });
    EXPECT_EQ(ui().execDialog(&d), QDialog::Accepted);
    // A first run opens exactly one URL.
    EXPECT_EQ(fake.openedUrls.size(), 1u);
    // The administrator stored on the first run becomes user 1.
    EXPECT_EQ(state().CurrentUserID, 1);
    EXPECT_EQ(ReadAdminLogin(), AdminLogin::Stored);
    // The typed pair is the one stored, so it passes a later check.
    EXPECT_TRUE(CheckLogin("admin", "secret"));
}

} // namespace
