// What the entry dialogs let a user type: no text field takes more than its
// column stores, and a typed date that is no date keeps the dialog open with
// a message naming the field, in the interface language.
#include "dateedit.h"
#include "fakeui.h"
#include "programstate.h"
#include "qttextlimit.h"
#include "testdb.h"

#include "frmaccount.h"
#include "frmaction.h"
#include "frmarticle.h"
#include "frmcontragent.h"
#include "frmconvert.h"
#include "frmdebt.h"
#include "frmform.h"
#include "frmoperation.h"
#include "frmproject.h"
#include "frmreport.h"
#include "frmselect.h"
#include "frmselectdebt.h"
#include "frmstate.h"
#include "frmtransfer.h"
#include "frmuser.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct LimitCase {
    const char *dialog;
    std::function<QDialog *()> make;
    const char *field;
    int maxBytes; // what the column stores, in bytes of UTF-8
};

const QList<LimitCase> &LimitCases()
{
    static const QList<LimitCase> cases = {
        {"operation", [] { return new TOperationForm; }, "edtDescription", 255},
        {"operation", [] { return new TOperationForm; }, "edtOperNumber", 25},
        {"conversion", [] { return new TConvertForm; }, "edtDescription", 255},
        {"conversion", [] { return new TConvertForm; }, "edtOperNumber", 25},
        {"transfer", [] { return new TTransferForm; }, "edtDescription", 255},
        {"transfer", [] { return new TTransferForm; }, "edtOperNumber", 25},
        {"debt", [] { return new TDebtForm; }, "edtDescription", 255},
        {"journal filter", [] { return new TSelectForm; }, "edtOperDesc", 255},
        {"debt filter", [] { return new TSelectDebtForm; }, "edtOperDesc", 255},
        {"article card", [] { return new TArticleForm; }, "edtDescription", 255},
        {"account card", [] { return new TAccountForm; }, "edtDescription", 255},
        {"project card", [] { return new TProjectForm; }, "edtDescription", 255},
        {"contragent card", [] { return new TContragentForm; }, "edtDescription", 255},
        {"report definition", [] { return new TReportForm; }, "edtDescription", 255},
        {"user card", [] { return new TUserForm; }, "edtDescription", 255},
        {"user card", [] { return new TUserForm; }, "edtLogin", 45},
        {"user card", [] { return new TUserForm; }, "edtPwd", 256},
        {"form card", [] { return new TFormForm; }, "edtFormName", 50},
        {"action card", [] { return new TActionForm; }, "edtDescription", 50},
    };
    return cases;
}

// Types the text key by key as a keyboard does. QTest::keyClicks maps each
// character to a key code and only knows Latin ones; a Cyrillic key press
// carries its character in the event's text.
void Type(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClicks(w, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

class DialogInput : public DesktopDb {
protected:
    void TearDown() override
    {
        state().CurrentLanguageID = 1;
        DesktopDb::TearDown();
    }
    FakeUi fake;
};

// Typing 300 characters stops at the column's size, at a character boundary,
// with what was typed first kept: Cyrillic (two bytes each), Latin, and
// Cyrillic typed in the middle of a full Latin text.
TEST_F(DialogInput, NoTextFieldTakesMoreThanItsColumnStores)
{
    for (const LimitCase &c : LimitCases()) {
        SCOPED_TRACE(testing::Message() << c.dialog << ": " << c.field);
        std::unique_ptr<QDialog> d(c.make());
        d->show();
        auto *field = d->findChild<QLineEdit *>(QString::fromLatin1(c.field));
        ASSERT_NE(field, nullptr);
        field->setEnabled(true);

        const QString cyrillic = QString(300, QChar(0x0436)); // ж
        field->clear();
        Type(field, cyrillic);
        EXPECT_EQ(field->text(), cyrillic.left(c.maxBytes / 2));

        const QString latin = QString(300, u'a');
        field->clear();
        Type(field, latin);
        EXPECT_EQ(field->text(), latin.left(c.maxBytes));

        // A full field takes no more, wherever the cursor stands.
        field->setCursorPosition(c.maxBytes / 2);
        Type(field, QStringLiteral("жж"));
        EXPECT_EQ(field->text(), latin.left(c.maxBytes));
        // Room for one byte does not take a two-byte character.
        field->setCursorPosition(c.maxBytes);
        QTest::keyClick(field, Qt::Key_Backspace);
        Type(field, QStringLiteral("ж"));
        EXPECT_EQ(field->text(), latin.left(c.maxBytes - 1));
        Type(field, QStringLiteral("b"));
        EXPECT_EQ(field->text(), latin.left(c.maxBytes - 1) + u'b');
        EXPECT_LE(field->text().toUtf8().size(), c.maxBytes);
    }
}

// A text set from code (a stored value, perhaps longer than anyone may
// type) is shown whole, so OK without an edit gives it back unchanged; the
// user may edit it within its own length. A paste longer than the room is
// not cut: it is refused, with a word naming the limit.
TEST_F(DialogInput, TextSetFromCodeIsShownWholeAndEditedWithinItsLength)
{
    TOperationForm d;
    d.show();
    QLineEdit *field = d.edtDescription;
    const QString stored = QString(100, u'a') + QString(100, QChar(0x0436)); // 300 bytes
    field->setText(stored);
    EXPECT_EQ(field->text(), stored);
    field->setCursorPosition(int(stored.size()));
    Type(field, QStringLiteral("b"));
    EXPECT_EQ(field->text(), stored) << "a full field takes no more";
    QTest::keyClick(field, Qt::Key_Backspace);
    Type(field, QStringLiteral("bbb"));
    EXPECT_EQ(field->text(), stored.left(199) + QStringLiteral("bb")) << "two bytes for the letter taken away";
    field->setText(stored + u'c');
    EXPECT_EQ(field->text(), stored + u'c') << "the program may set another stored value";
    field->setText(QString());
    field->insert(QString(200, QChar(0x20AC))); // €, three bytes
    EXPECT_EQ(field->text(), QString());
    QApplication::processEvents();
    ASSERT_EQ(fake.messages.size(), 1);
    EXPECT_TRUE(fake.messages.first().contains(QStringLiteral("255"))) << fake.messages.first().toStdString();
    field->insert(QString(85, QChar(0x20AC)));
    EXPECT_EQ(field->text(), QString(85, QChar(0x20AC))) << "a paste that fits goes in whole";
}

struct DateCase {
    const char *dialog;
    std::function<QDialog *()> make;
    // Makes the date fields usable and fills them; returns the field that
    // gets the bad date.
    std::function<TDateEdit *(QDialog *)> prepare;
    const char *russianLabel, *englishLabel;
};

TDateEdit *FilterDates(QDialog *d, bool badFirst)
{
    auto *f = static_cast<TFilterDialog *>(d);
    f->Interval->setChecked(true);
    f->DateFrom->setText(QStringLiteral("01.02.2026"));
    f->DateTo->setText(QStringLiteral("28.02.2026"));
    return badFirst ? f->DateFrom : f->DateTo;
}

const QList<DateCase> &DateCases()
{
    static const QList<DateCase> cases = {
        {"journal filter",
         [] {
             auto *d = new TSelectForm;
             if ((state().language() == Language::English))
                 d->SetEnglish();
             return d;
         },
         [](QDialog *d) { return FilterDates(d, false); }, "по", "to"},
        {"debt filter",
         [] {
             auto *d = new TSelectDebtForm;
             if ((state().language() == Language::English))
                 d->SetEnglish();
             return d;
         },
         [](QDialog *d) { return FilterDates(d, true); }, "Интервал с", "Period from"},
        {"report definition", [] { return new TReportForm; },
         [](QDialog *d) {
             auto *r = static_cast<TReportForm *>(d);
             r->PeriodItems[3]->click();
             r->edtDateFrom->setText(QStringLiteral("01.02.2026"));
             return r->edtDateTo;
         },
         "Интервал", "Interval"},
        {"period",
         [] {
             auto *d = new TPeriodForm;
             d->FormShow();
             return d;
         },
         [](QDialog *d) {
             auto *p = static_cast<TPeriodForm *>(d);
             p->edtDateTo->setText(QStringLiteral("28.02.2026"));
             return p->edtDateFrom;
         },
         "Период с", "Period from"},
    };
    return cases;
}

bool HasCyrillic(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF)
            return true;
    return false;
}

TEST_F(DialogInput, AnInvalidDateKeepsTheDialogOpenAndNamesTheFieldInTheInterfaceLanguage)
{
    for (int language : {1, 2}) {
        state().CurrentLanguageID = language;
        for (const DateCase &c : DateCases()) {
            SCOPED_TRACE(testing::Message() << c.dialog << ", language " << language);
            fake.messages.clear();
            std::unique_ptr<QDialog> d(c.make());
            d->show();
            TDateEdit *bad = c.prepare(d.get());
            ASSERT_NE(bad, nullptr);
            bad->setText(QStringLiteral("31.02.2026"));

            EXPECT_NE(PressButton(d.get(), QStringLiteral("btnOK")), QDialog::Accepted);
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(bad->text(), QStringLiteral("31.02.2026"));
            EXPECT_EQ(d->focusWidget(), bad->Edit);
            ASSERT_EQ(fake.messages.size(), 1) << fake.messages.join(QStringLiteral("|")).toStdString();
            const QString m = fake.messages.first();
            EXPECT_TRUE(m.contains(QStringLiteral("31.02.2026"))) << m.toStdString();
            const QString label = QString::fromUtf8(language == 1 ? c.russianLabel : c.englishLabel);
            EXPECT_TRUE(m.contains(language == 1 ? u'«' + label + u'»' : u'"' + label + u'"')) << m.toStdString();
            EXPECT_EQ(HasCyrillic(m), language == 1) << m.toStdString();

            // Mended, the same OK passes the date check.
            fake.messages.clear();
            bad->setText(QStringLiteral("27.02.2026"));
            PressButton(d.get(), QStringLiteral("btnOK"));
            for (const QString &text : fake.messages)
                EXPECT_FALSE(text.contains(QStringLiteral("27.02.2026"))) << text.toStdString();
        }
    }
}

} // namespace
