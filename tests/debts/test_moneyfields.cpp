// Every money field of the entry dialogs shows the largest amount its column
// holds whole, in both languages and with a large desktop font; long names
// in the dialogs' lists and read-only fields show their start, ended by "…",
// whole in the tool tip, and the dialogs stay their size.
#include "test_debtbookings_util.h"

#include "dmunit.h"
#include "fakeui.h"
#include "frmconvert.h"
#include "frmdebt.h"
#include "frmliquidatedebt.h"
#include "frmoperation.h"
#include "frmpartialdebt.h"
#include "frmselect.h"
#include "frmselectdebt.h"
#include "frmtransfer.h"
#include "numbers.h"
#include "programstate.h"
#include "qtelide.h"
#include "statement.h"
#include "testdb.h"
#include "textfit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QSignalBlocker>
#include <QTest>
#include <QLabel>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct DialogCase {
    const char *name;
    std::function<std::unique_ptr<QDialog>()> make;
    std::vector<const char *> money; // its money fields
};

template <class Form>
std::function<std::unique_ptr<QDialog>()> Maker()
{
    return [] { return std::unique_ptr<QDialog>(new Form(nullptr)); };
}

const std::vector<DialogCase> &Dialogs()
{
    static const std::vector<DialogCase> cases = {
        {"income/outcome", Maker<TOperationForm>(), {"edtSum", "edtCommissionSum"}},
        {"conversion", Maker<TConvertForm>(), {"edtSum", "edtCommissionSum", "edtSumTo", "edtCommissionSumTo"}},
        {"transfer", Maker<TTransferForm>(), {"edtSum", "edtCommissionSum", "edtSumTo", "edtCommissionSumTo"}},
        {"debt", Maker<TDebtForm>(), {"edtSum", "edtFineSum"}},
        {"full repayment", Maker<TLiquidateDebtForm>(), {"edtSum", "edtPercent", "edtFineSum", "edtToPay"}},
        {"partial repayment", Maker<TPartialDebtForm>(),
         {"edtSum", "edtPercentSum", "edtFineSum", "edtToPay", "edtPaySum", "edtNewSum", "edtFine"}},
    };
    return cases;
}

// The largest amounts of a decimal(15,2) column and a 12-digit one, as the
// fields write them and as either language writes them with groups.
QStringList LargestAmounts()
{
    QStringList texts;
    for (double v : {999999999999.99, -999999999999.99, 9999999999999.99, -9999999999999.99}) {
        texts << FormatFixed(v, 2);
        for (const QLocale &l : {QLocale(QLocale::Russian, QLocale::Russia), QLocale(QLocale::English, QLocale::UnitedStates)})
            texts << l.toString(v, 'f', 2);
    }
    return texts;
}

class FontSize {
public:
    explicit FontSize(int points) : m_was(QApplication::font())
    {
        QFont f = m_was;
        f.setPointSize(points);
        QApplication::setFont(f);
    }
    ~FontSize() { QApplication::setFont(m_was); }

private:
    QFont m_was;
};

} // namespace

class MoneyFields : public DesktopDb, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        DebtTestMessages(GetParam());
    }
    FakeUi fake;
};

TEST_P(MoneyFields, TheLargestAmountShowsWholeAtALargeFont)
{
    for (int points : {9, 12}) {
        FontSize font(points);
        for (const DialogCase &c : Dialogs()) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(points) + " points");
            std::unique_ptr<QDialog> dlg = c.make();
            dlg->show(); // translated and computed: what the amounts then replace
            for (const QString &amount : LargestAmounts()) {
                for (const char *name : c.money) {
                    auto *field = dlg->findChild<QLineEdit *>(QLatin1String(name));
                    ASSERT_NE(field, nullptr) << name;
                    const QSignalBlocker quiet(field); // the figures' own rules would rewrite them
                    field->setText(amount);
                }
                // What the money fields show, and what covers them (the
                // labels the callers fill are theirs to check).
                QStringList cut;
                for (const QString &f : CutTexts(dlg.get()))
                    for (const char *name : c.money)
                        if (f.contains(u'/' + QLatin1String(name) + u':') || f.contains(u'/' + QLatin1String(name) + u' '))
                            cut << f;
                EXPECT_TRUE(cut.isEmpty()) << amount.toStdString() << "\n" << cut.join(u'\n').toStdString();
            }
        }
    }
}

// A money field takes, as it is typed, no more digits than its column holds:
// 13 before the separator and 2 after.
TEST_P(MoneyFields, TypingStopsAtTheDigitsTheColumnHolds)
{
    for (const DialogCase &c : Dialogs()) {
        std::unique_ptr<QDialog> dlg = c.make();
        dlg->show();
        for (const char *name : c.money) {
            auto *field = dlg->findChild<QLineEdit *>(QLatin1String(name));
            ASSERT_NE(field, nullptr) << name;
            if (!field->isEnabled() || field->isReadOnly())
                continue; // a computed figure, not typed
            SCOPED_TRACE(std::string(c.name) + " " + name);
            const QSignalBlocker quiet(field);
            field->clear();
            field->setFocus();
            QTest::keyClicks(field, QStringLiteral("x"));
            if (!field->text().isEmpty())
                continue; // a figure the dialog computes: no key filter, nothing is typed there
            QTest::keyClicks(field, QStringLiteral("123456789012345678.999"));
            EXPECT_EQ(field->text(), QStringLiteral("1234567890123.99"));
            // A separator that would leave three decimals is refused too.
            field->setText(QStringLiteral("12345"));
            field->setCursorPosition(2);
            QTest::keyClicks(field, QStringLiteral("."));
            EXPECT_EQ(field->text(), QStringLiteral("12345"));
        }
    }
}

// A figure beyond its column (typed before, or computed into the field) is
// refused at OK, naming the field by its label and the largest amount, in
// the interface language; the dialog stays open.
TEST_P(MoneyFields, OkRefusesAFigureBeyondItsColumn)
{
    struct Case {
        const char *dialog;
        std::function<std::unique_ptr<QDialog>()> make;
        std::vector<std::pair<const char *, const char *>> valid; // field, text
        const char *field, *label;
    };
    const std::vector<std::pair<const char *, const char *>> entry = {
        {"edtDescription", "Предел"}, {"edtSum", "1.00"}, {"edtRate", "1.0000"}};
    const std::vector<std::pair<const char *, const char *>> exchange = {
        {"edtDescription", "Предел"}, {"edtSum", "1.00"}, {"edtRate", "1.0000"}, {"edtSumTo", "1.00"},
        {"edtRateTo", "1.0000"}};
    const std::vector<std::pair<const char *, const char *>> debt = {
        {"edtDescription", "Предел"}, {"edtSum", "1.00"}, {"edtRate", "1.0000"}, {"edtPercent", "0"},
        {"edtFineSum", "0"}};
    const std::vector<std::pair<const char *, const char *>> partial = {
        {"edtPaySum", "1.00"}, {"edtRate", "1.0000"}, {"edtPercent", "0"}, {"edtFine", "0"}};
    const Case cases[] = {
        {"income", Maker<TOperationForm>(), entry, "edtSum", "lbSum"},
        {"income", Maker<TOperationForm>(), entry, "edtCommissionSum", "lblCommissionSum"},
        {"conversion", Maker<TConvertForm>(), exchange, "edtSum", "lbSum"},
        {"conversion", Maker<TConvertForm>(), exchange, "edtSumTo", "lbSumTo"},
        {"conversion", Maker<TConvertForm>(), exchange, "edtCommissionSumTo", "lblCommissionSum1"},
        {"debt", Maker<TDebtForm>(), debt, "edtSum", "lbSum"},
        {"debt", Maker<TDebtForm>(), debt, "edtFineSum", "lblFineSum"},
        {"full repayment", Maker<TLiquidateDebtForm>(), {{"edtRate", "1.0000"}}, "edtToPay", "lblToPay"},
        {"full repayment", Maker<TLiquidateDebtForm>(), {{"edtRate", "1.0000"}}, "edtPercent", "lblPercent"},
        {"partial repayment", Maker<TPartialDebtForm>(), partial, "edtToPay", "lblSumToPay"},
        {"partial repayment", Maker<TPartialDebtForm>(), partial, "edtPaySum", "lblSumToPay1"},
        {"partial repayment", Maker<TPartialDebtForm>(), partial, "edtNewSum", "lbNewSum"},
    };
    for (const Case &c : cases) {
        for (const char *beyond : {"10000000000000.00", "1234567890123456.00", "12345678901234567890.99"}) {
            SCOPED_TRACE(std::string(c.dialog) + " " + c.field + " " + beyond);
            std::unique_ptr<QDialog> dlg = c.make();
            dlg->show();
            auto set = [&](const char *name, const char *text) {
                auto *f = dlg->findChild<QLineEdit *>(QLatin1String(name));
                ASSERT_NE(f, nullptr) << name;
                const QSignalBlocker quiet(f);
                f->setText(QString::fromUtf8(text));
            };
            for (const auto &[name, text] : c.valid)
                set(name, text);
            set(c.field, beyond);
            fake.messages.clear();
            EXPECT_NE(PressButton(dlg.get(), QStringLiteral("btnOK")), QDialog::Accepted);
            ASSERT_EQ(fake.messages.size(), 1);
            QString label = dlg->findChild<QLabel *>(QLatin1String(c.label))->text();
            label.chop(1); // the colon
            const QString &m = fake.messages.front();
            EXPECT_TRUE(m.contains(label)) << m.toStdString();
            EXPECT_TRUE(m.contains(QStringLiteral("9 999 999 999 999.99"))) << m.toStdString();
            EXPECT_TRUE(m.contains(GetParam() == 2 ? QStringLiteral("the largest value it holds")
                                                   : QStringLiteral("наибольшее значение")))
                << m.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, MoneyFields, ::testing::Values(1, 2),
                         [](const auto &info) { return info.param == 2 ? std::string("English") : std::string("Russian"); });

// The reference rows every list chooses first are given names as long as
// their columns hold: the lists and read-only fields show their start, and
// no dialog grows for them.
class LongNames : public DesktopDb, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        DesktopDb::SetUp();
        DebtTestMessages(GetParam());
    }
    static QString Latin()
    {
        QString s = QStringLiteral("Romashka Invest Group Limited Liability Company ");
        while (s.size() < 255)
            s += QStringLiteral("Wide Margin ");
        return s.left(255);
    }
    // 127 Cyrillic letters take 254 bytes.
    static QString Cyrillic()
    {
        QString s = QStringLiteral("ОбществоСОграниченнойОтветственностью");
        while (s.size() < 127)
            s += QStringLiteral("РомашкаИнвестГрупп");
        return s.left(127);
    }
    static void Rename(const char *table, const QString &name)
    {
        Statement(conn(), QStringLiteral("UPDATE %1 SET DESCRIPTION = :D WHERE ID = 1").arg(QLatin1String(table)))
            .bindText("D", name)
            .exec();
    }
    // The dialog as its command shows it: the debt's names in the read-only
    // fields of the full repayment, the source account in the transfer.
    static std::unique_ptr<QDialog> Shown(const DialogCase &c, const QString &latin, const QString &cyrillic)
    {
        std::unique_ptr<QDialog> dlg = c.make();
        if (auto *liquidate = dynamic_cast<TLiquidateDebtForm *>(dlg.get())) {
            liquidate->edtContragent->setText(cyrillic);
            liquidate->edtAccount->setText(latin);
            for (QLineEdit *e : {liquidate->edtContragent, liquidate->edtAccount})
                e->setEnabled(false);
        }
        if (auto *transfer = dynamic_cast<TTransferForm *>(dlg.get()))
            transfer->edtAccountFrom->setText(latin);
        dlg->show();
        QApplication::processEvents();
        return dlg;
    }
    FakeUi fake;
};

TEST_P(LongNames, ListsAndReadOnlyFieldsShowTheStartAndTheDialogsKeepTheirWidth)
{
    std::vector<DialogCase> cases = Dialogs();
    cases.push_back({"journal filter", Maker<TSelectForm>(), {}});
    cases.push_back({"debt filter", Maker<TSelectDebtForm>(), {}});
    std::vector<int> shortWidth;
    for (const DialogCase &c : cases)
        shortWidth.push_back(Shown(c, QStringLiteral("Cash"), QStringLiteral("Частное лицо"))->width());

    for (const char *table : {"ACCOUNT", "PROJECT"})
        Rename(table, Latin());
    for (const char *table : {"ARTICLE", "CONTRAGENT"})
        Rename(table, Cyrillic());
    for (size_t i = 0; i < cases.size(); ++i) {
        const DialogCase &c = cases[i];
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dlg = Shown(c, Latin(), Cyrillic());
        EXPECT_EQ(dlg->width(), shortWidth[i]) << "the names do not widen the dialog";
        ASSERT_NE(dlg->screen(), nullptr);
        if (c.money.empty()) { // the filters; the headless screen is narrower than the widest entry dialog
            EXPECT_LE(dlg->frameGeometry().width(), dlg->screen()->availableGeometry().width());
        }

        int longOnes = 0;
        auto check = [&](QWidget *w, const QString &whole) {
            const QString shown = ShownText(w);
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << w->objectName().toStdString() << ": " << shown.toStdString();
            EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << w->objectName().toStdString() << " shows the start";
            EXPECT_GT(shown.size(), 5) << w->objectName().toStdString();
            EXPECT_EQ(w->toolTip(), whole) << w->objectName().toStdString();
            ++longOnes;
        };
        for (QComboBox *list : dlg->findChildren<QComboBox *>())
            if (list->currentText().size() >= 127)
                check(list->isEditable() ? static_cast<QWidget *>(list->lineEdit()) : list, list->currentText());
        for (QLineEdit *field : dlg->findChildren<QLineEdit *>())
            if (field->text().size() >= 127 && !qobject_cast<QComboBox *>(field->parentWidget()))
                check(field, field->text());
        EXPECT_GE(longOnes, 2);
        const QStringList cut = CutTexts(dlg.get());
        EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, LongNames, ::testing::Values(1, 2),
                         [](const auto &info) { return info.param == 2 ? std::string("English") : std::string("Russian"); });
