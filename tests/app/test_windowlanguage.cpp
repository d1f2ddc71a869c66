// Texts that follow the interface language beyond our own tables: Qt's own
// dialogs and calendars, date hints, the maker's notice, the pictures that
// say what a button does.
#include "dateedit.h"
#include "dmunit.h"
#include "fakeui.h"
#include "frmabout.h"
#include "frmaccountsstate.h"
#include "frmmain.h"
#include "frmselect.h"
#include "languages.h"
#include "programsettings.h"
#include "programstate.h"
#include "testdb.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Puts back language 1 and settings read from a folder no test here creates, so each test starts
// in Russian with the default maker's notice.
class WindowLanguage : public DesktopDb {
protected:
    void TearDown() override
    {
        SetCurrentLanguage(1);
        LoadProgramSettings(TestTempDir() + QStringLiteral("/none"));
        DesktopDb::TearDown();
    }
    // Answers the dialogs the tests open, through handlers registered with onDialog.
    FakeUi fake;
};

// Goes through the application's installed translators, so the result shows which Qt translation
// is loaded now.
QString QtText(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}

// Both windows are opened before any switch, and the steps run Russian, English, Russian, so
// switching back is checked as well as switching away.
TEST_F(WindowLanguage, QtsOwnTextsAndCalendarsSwitchWithTheLanguage)
{
    SetCurrentLanguage(1);
    TAccountsStateForm state;
    state.show();
    TSelectForm filter;
    filter.show();
    QCalendarWidget *calendar = state.edtDateTo->calendarWidget();
    auto *dateFrom = filter.findChild<QLineEdit *>(QStringLiteral("DateFrom"));
    ASSERT_TRUE(dateFrom);

    struct Expect {
        int language;
        QString lookIn, save;
        QLocale::Language calendarLanguage;
        QString dateHint;
    };
    const Expect steps[] = {
        {1, QStringLiteral("Перейти к:"), QStringLiteral("Сохранить"), QLocale::Russian, QStringLiteral("дд.мм.гггг")},
        {2, QStringLiteral("Look in:"), QStringLiteral("Save"), QLocale::English, QStringLiteral("dd.mm.yyyy")},
        {1, QStringLiteral("Перейти к:"), QStringLiteral("Сохранить"), QLocale::Russian, QStringLiteral("дд.мм.гггг")},
    };
    for (const Expect &e : steps) {
        SCOPED_TRACE(e.language);
        // The windows stay open across the switch.
        SetCurrentLanguage(e.language);
        // Delivers the events the switch posted before the checks, so the open widgets have
        // already taken the new locale.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(QtText("QFileDialog", "Look in:"), e.lookIn);
        // The mnemonic marker can sit differently in each translation, so '&' is dropped on both
        // sides.
        EXPECT_EQ(QtText("QPlatformTheme", "Save").remove(u'&'), QString(e.save).remove(u'&'));
        EXPECT_EQ(calendar->locale().language(), e.calendarLanguage);
        EXPECT_EQ(state.edtDateTo->locale().language(), e.calendarLanguage);
        EXPECT_EQ(dateFrom->placeholderText(), e.dateHint);
    }
    // After returning to Russian, December's standalone name matches a plain Russian locale.
    EXPECT_EQ(QLocale(QLocale::Russian).standaloneMonthName(12), calendar->locale().standaloneMonthName(12));
}

TEST_F(WindowLanguage, MakersNoticeFollowsTheLanguage)
{
    struct Case {
        const char *what;
        QString ini;
        QString ru, en;
    };
    // No ini gives the defaults; a single MakerNotice serves both languages; MakerNoticeRu and
    // MakerNoticeEn take its place for their languages.
    const Case cases[] = {
        {"defaults", QString(), QStringLiteral("© Разработчики Tobrix Pro"), QStringLiteral("© Tobrix Pro developers")},
        {"one notice for both", QStringLiteral("MakerNotice=Acme\n"), QStringLiteral("Acme"), QStringLiteral("Acme")},
        {"one per language", QStringLiteral("MakerNotice=Acme\nMakerNoticeRu=Акме\nMakerNoticeEn=Acme Ltd\n"),
         QStringLiteral("Акме"), QStringLiteral("Acme Ltd")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder per case (notice1, notice2, notice3), so one case's ini cannot carry into
        // the next.
        const QString folder = TestTempDir() + QStringLiteral("/notice%1").arg(++n);
        QDir().mkpath(folder);
        // The defaults case writes no file at all.
        if (!c.ini.isEmpty()) {
            QFile f(folder + QStringLiteral("/tobrix.ini"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[Program]\n" + c.ini.toUtf8());
        }
        LoadProgramSettings(folder);
        // The notice is the last line of the text, after a CRLF.
        EXPECT_TRUE(TAboutForm::AboutText(Language::Russian).endsWith(QStringLiteral("\r\n") + c.ru));
        EXPECT_TRUE(TAboutForm::AboutText(Language::English).endsWith(QStringLiteral("\r\n") + c.en));
        // The window shows the text of its language.
        for (int language : {1, 2}) {
            SetCurrentLanguage(language);
            TAboutForm about;
            // The handler accepts the dialog, so execDialog returns without anyone clicking.
            fake.onDialog(QStringLiteral("AboutForm"), [&](QDialog *d) {
                auto *a = static_cast<TAboutForm *>(d);
                EXPECT_TRUE(a->lblAbout->text().endsWith(language == 1 ? c.ru : c.en))
                    << a->lblAbout->text().toStdString();
                return int(QDialog::Accepted);
            });
            ui().execDialog(&about);
        }
    }
}

// The state window's export button must carry the journal's export picture; the refresh comparison
// shows the check can tell two pictures apart.
TEST_F(WindowLanguage, StateExportButtonShowsTheJournalsExportPicture)
{
    TMainForm main;
    TAccountsStateForm state;
    // Icons are compared as 16 x 16 images, since QIcon has no equality of its own.
    const auto image = [](const QIcon &i) { return i.pixmap(16, 16).toImage(); };
    const QImage exportPicture = image(main.Action(QStringLiteral("ActionExport"))->icon());
    ASSERT_FALSE(exportPicture.isNull());
    EXPECT_EQ(image(state.btnExportExcel->icon()), exportPicture);
    EXPECT_NE(image(state.btnExportExcel->icon()), image(main.Action(QStringLiteral("ActionRefresh"))->icon()));
}

} // namespace
