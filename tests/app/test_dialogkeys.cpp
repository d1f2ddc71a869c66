// Every dialog and card as a keyboard user meets it, in both languages: the
// Tab key visits every enabled entry field before the buttons (or in the
// order a window keeps on purpose), date fields speak the interface language.
#include "fakeui.h"
#include "languages.h"
#include "programstate.h"
#include "testdb.h"

#include "frmaccount.h"
#include "frmaction.h"
#include "frmarticle.h"
#include "frmconnecttodb.h"
#include "frmcontragent.h"
#include "frmconvert.h"
#include "frmcurrency.h"
#include "frmdebt.h"
#include "frmexport.h"
#include "frmform.h"
#include "frmgroup.h"
#include "frmimport.h"
#include "frmimportbank.h"
#include "frmliquidatedebt.h"
#include "frmlogin.h"
#include "frmoperation.h"
#include "frmpartialdebt.h"
#include "frmproject.h"
#include "frmreport.h"
#include "frmsearch.h"
#include "frmselect.h"
#include "frmselectdebt.h"
#include "frmstate.h"
#include "frmtransfer.h"
#include "frmuser.h"
#include "frmaccountsstate.h"
#include "frmaccountdynamic.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One dialog under test: a label for the trace output, a factory that builds a new dialog on each
// call (the tests own it through a unique_ptr), and an optional order of object names that the Tab
// walk must follow exactly.
struct DialogCase {
    const char *name;
    std::function<QDialog *()> make;
    // The order a window keeps on purpose (from its first field round to the
    // last one); empty: reading order, entry fields before the buttons.
    QStringList keptOrder;
};

// Check boxes and radio buttons derive from QAbstractButton too, but they are counted as entry
// fields, so only the other button kinds count as buttons here.
bool IsButton(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) && !qobject_cast<const QCheckBox *>(w)
        && !qobject_cast<const QRadioButton *>(w);
}

// What a user can reach with Tab: shown, enabled, taking focus by Tab.
QList<QWidget *> Reachable(QDialog *d)
{
    // Collects every descendant of the dialog that Tab can land on, in findChildren order rather
    // than tab order. A widget with a focus proxy is skipped because Tab lands on the proxy.
    // Widgets whose window() is another top-level window, such as popups parented under the
    // dialog, are left out.
    QList<QWidget *> out;
    for (QWidget *w : d->findChildren<QWidget *>())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisibleTo(d) && w->isEnabled()
            && w->window() == d)
            out << w;
    return out;
}

QString NameOf(const QWidget *w)
{
    // Unnamed widgets fall back to their class name so that failure messages still point
    // somewhere. A null widget, for example a dialog with no focus widget, prints as "(none)".
    return w ? (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
             : QStringLiteral("(none)");
}

QRect InDialog(const QWidget *w)
{
    // Maps the widget's rectangle into its top-level window's coordinates, so that fields in
    // different group boxes can be compared on one scale.
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// Top to bottom, then left to right, judged by the dialog's coordinates.
bool ReadsBefore(const QWidget *a, const QWidget *b)
{
    const QRect ra = InDialog(a), rb = InDialog(b);
    // Same row when b's vertical centre lies inside a's top..bottom. For example, a spanning y
    // 10..30 and b centred at 25 share a row, so a.left 5 against b.left 100 gives true. Otherwise
    // the vertical centres decide.
    const bool sameRow = rb.center().y() >= ra.top() && rb.center().y() <= ra.bottom();
    return sameRow ? ra.left() < rb.left() : ra.center().y() < rb.center().y();
}

// Presses Tab from `start` until the focus comes back to it.
QList<QWidget *> TabWalk(QDialog *, QWidget *start)
{
    // Focus is given as if it had arrived by Tab. The start is then read back from the
    // application, because a widget may pass its focus on.
    start->setFocus(Qt::TabFocusReason);
    QList<QWidget *> seen;
    QWidget *w = QApplication::focusWidget();
    // At most 60 presses, so the walk ends even if focus never comes back. It also ends when no
    // widget holds the focus.
    for (int i = 0; i < 60 && w; ++i) {
        seen << w;
        // The key goes to the focused widget, so that its own key and leave handling runs as it
        // would for a user.
        QTest::keyClick(w, Qt::Key_Tab);
        w = QApplication::focusWidget();
        // Round once: back at the start, or at a field already visited
        // (a field a leave handler disabled is not come back to).
        if (seen.contains(w))
            break;
    }
    // The visited widgets in Tab order, the start first, each one at most once.
    return seen;
}

QStringList Names(const QList<QWidget *> &ws)
{
    QStringList n;
    for (const QWidget *w : ws)
        n << NameOf(w);
    return n;
}

// Cyrillic block U+0400..U+04FF only.
bool HasCyrillic(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF)
            return true;
    return false;
}

// ASCII letters only; accented Latin letters do not count.
bool HasLatinLetter(const QString &s)
{
    for (QChar c : s)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            return true;
    return false;
}

const QList<DialogCase> &Dialogs()
{
    // Built once on first use. Cases with an empty kept order are judged by reading order. For the
    // others, names that are not reachable when the dialog opens (hidden or disabled) are dropped
    // before the walk is compared.
    static const QList<DialogCase> cases = {
        {"article card", [] { return new TArticleForm; }, {}},
        {"account card", [] { return new TAccountForm; }, {}},
        {"project card", [] { return new TProjectForm; }, {}},
        {"currency card", [] { return new TCurrencyForm; }, {}},
        {"contragent card", [] { return new TContragentForm; }, {}},
        {"contragent group", [] { return new TGroupForm; }, {}},
        {"contragent search", [] { return new TSearchForm; }, {}},
        {"user card", [] { return new TUserForm; }, {}},
        {"form card", [] { return new TFormForm; }, {}},
        {"action card", [] { return new TActionForm; }, {}},
        {"login", [] { return new TLoginForm; }, {}},
        {"server connection", [] { return new TConnectToDBForm; }, {}},
        {"journal filter", [] { return new TSelectForm; }, {}},
        {"debt filter", [] { return new TSelectDebtForm; }, {}},
        {"report definition", [] { return new TReportForm; },
         // Down the left column, then the right one; a group of radio buttons is
         // one stop.
         {"edtDescription", "DBRadioGroupPeriodItem1", "edtLastDays", "edtDateFrom", "edtDateTo", "CheckBoxIncome",
          "CheckBoxOutcome", "CheckBoxOperIncome", "CheckBoxOperOutcome", "CheckBoxOperConvert",
          "CheckBoxOperTransfer", "CheckBoxOperDebtFrom", "CheckBoxOperDebtTo", "CheckBoxShowProjects",
          "CheckBoxDevideIncome", "CheckBoxShowArticles", "CheckBoxShowOperations", "CheckBoxShowContragents",
          "CheckBoxPlanFlag", "CheckBoxToCurr", "cmbRateCurrency", "btnRateFlag1", "CheckListBoxMaster",
          "CheckListBoxArticles", "CheckListBoxProjects", "CheckListBoxContragents", "CheckListBoxCurrency",
          "CheckListBoxAccounts", "btnOK", "btnCancel"}},
        {"period", [] { return new TPeriodForm; }, {}},
        {"XML export", [] { return new TExportForm; }, {}},
        {"XML import", [] { return new TImportForm; }, {}},
        {"bank statement", [] { return new TImportBankForm; }, {}},
        {"accounts state", [] { return new TAccountsStateForm; }, {}},
        {"account dynamics", [] { return new TAccountDynamicForm; }, {}},
        {"operation", [] { return new TOperationForm; },
         {"edtDescription", "edtSum", "cmbCurrency", "edtCommission", "IsSign", "edtCommissionSum", "edtRate",
          "cmbArticles", "cmbProjects", "cmbContragents", "btnOK", "btnCancel", "edtDate", "CheckBoxPlan",
          "edtOperNumber"}},
        {"conversion", [] { return new TConvertForm; },
         {"edtDescription", "edtSum", "cmbCurrency", "edtCommission", "IsSign", "edtCommissionSum", "edtRate",
          "edtSumTo", "cmbCurrencyTo", "edtCommissionTo", "IsSignTo", "edtCommissionSumTo", "edtRateTo",
          "cmbArticles", "cmbProjects", "cmbContragents", "btnOK", "btnCancel", "edtDate", "edtOperNumber",
          "CheckBoxPlan"}},
        {"transfer", [] { return new TTransferForm; },
         {"edtDescription", "edtSum", "cmbCurrency", "edtCommission", "IsSign", "edtCommissionSum", "edtRate",
          "cmbAccounts", "edtSumTo", "cmbCurrencyTo", "edtCommissionTo", "IsSignTo", "edtCommissionSumTo",
          "edtRateTo", "cmbArticles", "cmbProjects", "cmbContragents", "btnOK", "btnCancel", "edtDate",
          "edtOperNumber", "CheckBoxPlan", "edtAccountFrom"}},
        {"debt", [] { return new TDebtForm; },
         {"edtDate", "edtDateTo", "edtDescription", "edtSum", "cmbCurrency", "edtRate", "edtPercent", "cmbPeriod",
          "edtFineSum", "cmbArticles", "cmbProjects", "cmbContragents", "cmbAccounts", "btnOK", "btnCancel"}},
        {"full repayment", [] { return new TLiquidateDebtForm; },
         {"edtDescription", "edtReturnDate", "edtSum", "edtRate", "edtPercent", "edtFineSum", "btnOK", "btnCancel",
          "edtDate", "edtDateTo", "edtToPay", "edtArticle", "edtProject", "edtContragent", "edtAccount"}},
        {"partial repayment", [] { return new TPartialDebtForm; },
         {"edtPaySum", "edtReturnDate", "edtNewDateTo", "edtDate", "edtDateTo", "edtDescription", "edtSum",
          "edtRate", "edtPercent", "cmbPeriod", "edtFine", "cmbArticles", "cmbProjects", "cmbContragents",
          "cmbAccounts", "edtPercentSum", "edtFineSum", "edtToPay", "edtNewSum", "btnOK", "btnCancel"}},
    };
    return cases;
}

// Each test gets the database from DesktopDb and its own FakeUi, which lives as long as the
// fixture.
class DialogKeys : public DesktopDb {
protected:
    void TearDown() override
    {
        // The language loops end on language 2, so language 1 is put back before the next test.
        UseLanguage(1);
        DesktopDb::TearDown();
    }
    // Stored as well, since the login dialog reads the language itself.
    static void UseLanguage(int language)
    {
        // For example, language 2 gives other 1.
        const int other = language == 1 ? 2 : 1;
        // The stored main language is changed only when it differs from the requested one. The
        // current language is then set in both cases.
        if (GetMainLanguageID() != language)
            SetMainLanguage(other, language);
        SetCurrentLanguage(language);
    }
    FakeUi fake;
};

TEST_F(DialogKeys, TabVisitsEveryEntryFieldBeforeTheButtons)
{
    // Every dialog is checked once with language 1 and once with language 2.
    for (int language : {1, 2}) {
        UseLanguage(language);
        for (const DialogCase &c : Dialogs()) {
            SCOPED_TRACE(testing::Message() << c.name << ", language " << language);
            std::unique_ptr<QDialog> d(c.make());
            d->show();
            // The dialog is made active because QApplication::focusWidget reports focus only
            // inside the active window.
            QApplication::setActiveWindow(d.get());
            const QList<QWidget *> reachable = Reachable(d.get());
            QList<QWidget *> entries;
            for (QWidget *w : reachable)
                if (!IsButton(w))
                    entries << w;
            // A dialog with nothing but buttons has no entry order to check.
            if (entries.isEmpty())
                continue;

            if (!c.keptOrder.isEmpty()) {
                QStringList expected;
                // Keeps the kept-order names that are reachable now, in their listed order. For
                // example, a disabled edtCommission is removed, and the walk must then skip it.
                for (const QString &n : c.keptOrder) {
                    auto it = std::find_if(reachable.begin(), reachable.end(),
                                           [&](QWidget *w) { return w->objectName() == n; });
                    if (it != reachable.end())
                        expected << n;
                }
                // At least one kept name must be reachable, or there would be no widget to start
                // the walk from.
                ASSERT_FALSE(expected.isEmpty());
                QWidget *first = d->findChild<QWidget *>(expected.first());
                // Compared as one space-joined string, so the whole round, buttons included, must
                // match name for name.
                EXPECT_EQ(Names(TabWalk(d.get(), first)).join(u' ').toStdString(), expected.join(u' ').toStdString());
                continue;
            }

            // The walk starts at the entry field read first, with ReadsBefore used as the
            // less-than.
            QWidget *first = *std::min_element(entries.begin(), entries.end(), ReadsBefore);
            const QList<QWidget *> walk = TabWalk(d.get(), first);
            const QStringList walked = Names(walk);
            // Every entry field once, then the buttons.
            qsizetype firstButton = walk.size();
            for (qsizetype i = 0; i < walk.size(); ++i)
                if (IsButton(walk[i])) {
                    firstButton = i;
                    break;
                }
            const QList<QWidget *> beforeButtons = walk.mid(0, firstButton);
            // Radio buttons of one box are one stop: Tab enters the box at the
            // chosen one and the arrow keys choose.
            auto stop = [](QWidget *w) -> QObject * {
                // A radio button maps to its parent box, so all radio buttons of one box count as
                // a single stop.
                return qobject_cast<QRadioButton *>(w) ? static_cast<QObject *>(w->parentWidget()) : w;
            };
            QList<QObject *> stops, visited;
            // Each entry stop is recorded once, even when a box holds several radio buttons.
            for (QWidget *e : entries)
                if (!stops.contains(stop(e)))
                    stops << stop(e);
            for (QWidget *w : beforeButtons)
                visited << stop(w);
            // Equal sizes plus each stop seen exactly once mean that the fields before the first
            // button are all the entry stops, with nothing extra.
            EXPECT_EQ(visited.size(), stops.size()) << walked.join(u' ').toStdString();
            for (QObject *e : stops)
                EXPECT_EQ(visited.count(e), 1) << e->objectName().toStdString() << " in "
                                               << walked.join(u' ').toStdString();
            // Once a button has been reached, no entry field may follow it in the round.
            for (qsizetype i = firstButton; i < walk.size(); ++i)
                EXPECT_TRUE(IsButton(walk[i])) << NameOf(walk[i]).toStdString() << " after a button in "
                                               << walked.join(u' ').toStdString();
            // Fields side by side in one box are visited as they are read.
            for (qsizetype i = 0; i + 1 < beforeButtons.size(); ++i) {
                QWidget *a = beforeButtons[i], *b = beforeButtons[i + 1];
                // Only neighbours in the same parent are compared, because the walk may finish one
                // box before entering the next.
                if (a->parentWidget() == b->parentWidget()) {
                    EXPECT_TRUE(ReadsBefore(a, b)) << NameOf(a).toStdString() << " before "
                                                   << NameOf(b).toStdString();
                }
            }
        }
    }
}

TEST_F(DialogKeys, CardsOpenWithTheFocusInTheirFirstField)
{
    for (int language : {1, 2}) {
        UseLanguage(language);
        for (const DialogCase &c : Dialogs()) {
            // Only these six cards are expected to open with the focus in their first field; every
            // other case is skipped.
            static const QStringList cards = {"article card", "account card", "project card", "currency card",
                                              "contragent card", "contragent group"};
            if (!cards.contains(QLatin1String(c.name)))
                continue;
            SCOPED_TRACE(testing::Message() << c.name << ", language " << language);
            std::unique_ptr<QDialog> d(c.make());
            d->show();
            QApplication::setActiveWindow(d.get());
            // Lets the events queued by showing and activating the dialog run before the focus is
            // read.
            QApplication::processEvents();
            QList<QWidget *> entries;
            for (QWidget *w : Reachable(d.get()))
                if (!IsButton(w))
                    entries << w;
            ASSERT_FALSE(entries.isEmpty());
            // The expected field is the same reading-order first field that the Tab walk starts
            // from.
            QWidget *first = *std::min_element(entries.begin(), entries.end(), ReadsBefore);
            EXPECT_EQ(NameOf(d->focusWidget()).toStdString(), NameOf(first).toStdString());
        }
    }
}

// Date fields: the hint of an empty one, and the month and day names of the
// calendars, follow the interface language.
TEST_F(DialogKeys, DateFieldsSpeakTheInterfaceLanguage)
{
    for (int language : {1, 2}) {
        UseLanguage(language);
        // Language 2 expects English, and every other language expects Russian.
        const QLocale::Language expected = language == 2 ? QLocale::English : QLocale::Russian;
        for (const DialogCase &c : Dialogs()) {
            SCOPED_TRACE(testing::Message() << c.name << ", language " << language);
            std::unique_ptr<QDialog> d(c.make());
            d->show();
            for (const QLineEdit *e : d->findChildren<QLineEdit *>()) {
                const QString hint = e->placeholderText();
                // In English a hint may hold no Cyrillic, and in language 1 no Latin letters. An
                // empty hint passes both checks.
                if (language == 2) {
                    EXPECT_FALSE(HasCyrillic(hint)) << NameOf(e).toStdString() << ": " << hint.toStdString();
                } else {
                    EXPECT_FALSE(HasLatinLetter(hint)) << NameOf(e).toStdString() << ": " << hint.toStdString();
                }
            }
            for (QDateTimeEdit *e : d->findChildren<QDateTimeEdit *>()) {
                EXPECT_EQ(e->locale().language(), expected) << NameOf(e).toStdString();
                // The calendar's own locale is checked only when the field actually has a popup
                // calendar.
                if (e->calendarPopup()) {
                    EXPECT_EQ(e->calendarWidget()->locale().language(), expected) << NameOf(e).toStdString();
                }
            }
        }
    }
}

} // namespace
