// Every money field of every booking and every sum computed for one, at the
// largest amount a money column holds and beyond it, on both kinds: the
// largest is booked, exported and imported back equal; a larger one is
// refused before anything is written, naming the field and the largest
// amount in both languages.
#include "convertbookings.h"
#include "debtbookings.h"
#include "dmunit.h"
#include "numbers.h"
#include "operationbookings.h"
#include "programstate.h"
#include "statement.h"
#include "storedtable.h"
#include "testdb.h"
#include "transferbookings.h"
#include "xmlexchange.h"
#include "xmltestutil.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

const QDate kDay(2026, 5, 4);
constexpr double kLargest = 9999999999999.99;
// Written out here, not taken from the program's formatter.
const QString kLargestShown = QStringLiteral("9 999 999 999 999.99");

struct Beyond {
    const char *what;
    double amount;
};
const Beyond kBeyond[] = {
    {"10 000 000 000 000.00", 10000000000000.00},
    {"16 digits", 1234567890123456.0},
    {"20 digits", 12345678901234567890.99},
};

// A part of the amount, in whole cents down, that its own column holds:
// what a computed sum is made from.
double PartOf(double amount, double divisor)
{
    return std::min(std::floor(amount / divisor * 100) / 100, kLargest);
}

qint64 Rows()
{
    Statement st(conn(), QStringLiteral("SELECT COUNT(*) AS N FROM OPERATION"));
    st.exec();
    st.next();
    return st.toInt(QStringLiteral("N"));
}

// The largest absolute value stored in the column over all rows.
qint64 Count(const QString &sql)
{
    Statement st(conn(), sql);
    st.exec();
    st.next();
    return st.toInt(QStringLiteral("N"));
}

double StoredMax(const char *column)
{
    Statement st(conn(), QStringLiteral("SELECT MAX(ABS(%1)) AS M FROM OPERATION").arg(QLatin1String(column)));
    st.exec();
    st.next();
    return st.toDouble(QStringLiteral("M"));
}

OperationValues Income(double sum, double commissionSum = 0)
{
    OperationValues v;
    v.date = kDay;
    v.description = QStringLiteral("Предел");
    v.currencyId = 1;
    v.rate = 1;
    v.sum = sum;
    v.commissionSum = commissionSum;
    return v;
}

ExchangeValues Exchange(double sumFrom, double sumTo, double commissionSum = 0, double commissionSumTo = 0)
{
    ExchangeValues v;
    v.date = kDay;
    v.description = QStringLiteral("Предел");
    v.currencyFromId = 1;
    v.currencyToId = 2;
    v.rateFrom = v.rateTo = 1;
    v.sumFrom = sumFrom;
    v.sumTo = sumTo;
    v.commissionSum = commissionSum;
    v.commissionSumTo = commissionSumTo;
    v.destinationAccountId = 1;
    return v;
}

DebtValues Debt(double sum, double fine = 0, double percent = 0)
{
    DebtValues v;
    v.issueDate = kDay;
    v.dueDate = kDay.addDays(10);
    v.description = QStringLiteral("Предел");
    v.rate = 1;
    v.sum = sum;
    v.fine = fine;
    v.percent = percent;
    return v;
}

PartialValues Partial(double paid, double rest)
{
    PartialValues p;
    p.payDate = kDay.addDays(1);
    p.newDueDate = kDay.addDays(20);
    p.description = QStringLiteral("Остаток");
    p.rate = 1;
    p.paySum = paid;
    p.newSum = rest;
    return p;
}

// One money field of a booking, or a sum computed for one: `book` writes
// the booking with the amount in that place (a repayment: of the debt
// `prepare` booked before); `column` is where it is stored and `ru`, `en`
// the field's name in the refusal.
struct Place {
    const char *what;
    std::function<void(double, qint64)> book;
    const char *column;
    const char *ru, *en;
    std::function<qint64(double)> prepare = [](double) { return qint64(0); };
};

qint64 OpenDebt(double principal, double percent = 0)
{
    return InsertDebt(DebtOwedToUs, Debt(principal, 0, percent));
}

std::vector<Place> Places()
{
    return {
        {"income sum", [](double x, qint64) { InsertIncomeOutcome(OperIncome, 1, Income(x)); }, "SUMTO",
         "Сумма поступления", "Arriving sum"},
        {"outcome sum", [](double x, qint64) { InsertIncomeOutcome(OperOutcome, 1, Income(x)); }, "SUMFROM",
         "Сумма расхода", "Leaving sum"},
        {"income commission sum", [](double x, qint64) { InsertIncomeOutcome(OperIncome, 1, Income(1, x)); },
         "COMMISSIONSUM", "Сумма комиссии", "Commission sum"},
        {"conversion, paid sum", [](double x, qint64) { InsertConversion(1, Exchange(x, 1)); }, "SUMFROM",
         "Сумма расхода", "Leaving sum"},
        // The dialog's other side at a rate that makes it overflow: 10^12
        // paid at 10 for 1 arrives as 10^13 and more.
        {"conversion, arriving side computed at a rate",
         [](double x, qint64) {
             ExchangeValues v = Exchange(PartOf(x, 10), 0);
             v.rateFrom = 10;
             v.sumTo = v.sumFrom * v.rateFrom / v.rateTo;
             InsertConversion(1, v);
         },
         "SUMTO", "Сумма поступления", "Arriving sum"},
        {"conversion, commission sums", [](double x, qint64) { InsertConversion(1, Exchange(1, 1, x, x)); },
         "COMMISSIONSUM", "Сумма комиссии", "Commission sum"},
        {"transfer, paid sum", [](double x, qint64) { InsertTransfer(1, Exchange(x, 1), FirstLeg::Outgoing); }, "SUMFROM",
         "Сумма расхода", "Leaving sum"},
        {"transfer, arriving sum", [](double x, qint64) { InsertTransfer(1, Exchange(1, x), FirstLeg::Outgoing); }, "SUMTO",
         "Сумма поступления", "Arriving sum"},
        {"transfer, arriving commission sum",
         [](double x, qint64) { InsertTransfer(1, Exchange(1, 1, 0, x), FirstLeg::Outgoing); }, "COMMISSIONSUMTO",
         "Сумма комиссии поступления", "Arriving commission sum"},
        {"debt owed to us", [](double x, qint64) { InsertDebt(DebtOwedToUs, Debt(x)); }, "SUMFROM", "Сумма расхода",
         "Leaving sum"},
        {"our debt", [](double x, qint64) { InsertDebt(DebtOurs, Debt(x)); }, "SUMTO", "Сумма поступления", "Arriving sum"},
        {"debt's fine per day", [](double x, qint64) { InsertDebt(DebtOwedToUs, Debt(1, x)); }, "FINESUM", "Пеня в день",
         "Fine per day"},
        {"debt's interest rate", [](double x, qint64) { InsertDebt(DebtOwedToUs, Debt(1, 0, x)); }, "PERCENTDEBT",
         "Процент", "Interest, %"},
        {"full repayment's total",
         [](double x, qint64 id) { LiquidateDebt(DebtOwedToUs, id, kDay.addDays(1), 1, x); }, "PAYSUM",
         "Сумма погашения", "Amount paid", [](double) { return OpenDebt(1); }},
        // Interest over the debt's days (10 % a day for 10 days) doubles the
        // principal into the total to pay, computed as the dialog does.
        {"full repayment's total with interest",
         [](double x, qint64 id) {
             const DebtAmounts a = DebtAmountsAt(kDay, kDay.addDays(10), kDay.addDays(10), PartOf(x, 2), 10, 1, 0);
             LiquidateDebt(DebtOwedToUs, id, kDay.addDays(10), 1, a.toPay);
         },
         "PAYSUM", "Сумма погашения", "Amount paid", [](double x) { return OpenDebt(PartOf(x, 2), 10); }},
        // A partial repayment books what was owed (paid plus the rest) on
        // the repaid row: each part fits, their sum may not.
        {"partial repayment, owed at the pay date",
         [](double x, qint64 id) { PartialRepayDebt(DebtOwedToUs, id, Partial(1, RoundTo(x - 1, 2))); }, "SUMTO",
         "Сумма поступления", "Arriving sum", [](double) { return OpenDebt(1); }},
    };
}

// The money of every row, as a sorted list: what the import must give back.
std::vector<double> AllMoney()
{
    std::vector<double> all;
    Statement st(conn(), QStringLiteral("SELECT OPERTYPE, SUMFROM, SUMTO, COMMISSIONSUM, COMMISSIONSUMTO, PAYSUM, "
                                        "FINESUM, PERCENTDEBT FROM OPERATION"));
    st.exec();
    while (st.next())
        for (const char *c : {"SUMFROM", "SUMTO", "COMMISSIONSUM", "COMMISSIONSUMTO", "PAYSUM", "FINESUM", "PERCENTDEBT"})
            if (!st.isNull(QLatin1String(c)) && st.toDouble(QLatin1String(c)) != 0.0)
                all.push_back(st.toDouble(QLatin1String(c)));
    std::sort(all.begin(), all.end());
    return all;
}

} // namespace

class ColumnLimits : public BothKinds {};

TEST_P(ColumnLimits, LargestIsBookedAndTravelsLargerIsRefusedBeforeAnythingIsWritten)
{
    state().CurrentUserID = 1;
    for (const Place &p : Places()) {
        SCOPED_TRACE(p.what);
        for (const Beyond &b : kBeyond) {
            SCOPED_TRACE(b.what);
            const qint64 prepared = p.prepare(b.amount);
            const qint64 before = Rows();
            for (const int language : {1, 2}) {
                state().CurrentLanguageID = language;
                try {
                    p.book(b.amount, prepared);
                    ADD_FAILURE() << "booked";
                } catch (const ValueRefused &e) {
                    // The refusal in the interface language: the field's
                    // name in that language and the largest value.
                    const QString field = QString::fromUtf8(language == 1 ? p.ru : p.en);
                    EXPECT_TRUE(e.text().contains(field)) << e.text().toStdString();
                    EXPECT_TRUE(e.text().contains(kLargestShown)) << e.text().toStdString();
                } catch (const std::exception &e) {
                    ADD_FAILURE() << "refused otherwise: " << e.what();
                }
                EXPECT_EQ(Rows(), before);
            }
        }
        state().CurrentLanguageID = 1;
        const qint64 prepared = p.prepare(kLargest);
        ASSERT_NO_THROW(p.book(kLargest, prepared));
        EXPECT_EQ(StoredMax(p.column), kLargest);
        EXPECT_EQ(FormatGrouped(StoredMax(p.column), 2), kLargestShown);
    }

    // What the program stored, its own exchange writes and takes back.
    const QDate from = kDay.addDays(-1), to = kDay.addDays(30);
    QSet<qint64> ids;
    for (const auto &item : ExportCandidates(from, to, -1))
        ids.insert(item.ID);
    const QByteArray file = ExportFile(from, to, -1, ids);
    EXPECT_TRUE(file.contains("9999999999999.99"));
    const std::vector<double> sent = AllMoney();
    const qint64 rows = Rows();
    CloseDatabase();
    ASSERT_TRUE(OpenFreshDatabase(GetParam()));
    state().CurrentUserID = 1;
    const qint64 shipped = Rows();
    EXPECT_NO_THROW(ImportExchangeDocument(file));
    EXPECT_EQ(Rows() - shipped, rows);
    EXPECT_EQ(AllMoney(), sent);
}

// The import refuses what the bookings refuse, naming the record, the
// attribute and the largest value; nothing of the file is stored.
TEST_P(ColumnLimits, ImportRefusesWhatTheBookingsRefuse)
{
    state().CurrentUserID = 1;
    state().CurrentLanguageID = 1;
    const char *attributes[] = {"SUMTO", "SUMFROM", "COMMISSIONSUM", "PAYSUM", "FINESUM", "PERCENTDEBT"};
    for (const char *attribute : attributes) {
        for (const Beyond &b : kBeyond) {
            SCOPED_TRACE(std::string(attribute) + " " + b.what);
            const QString amount = QString::number(b.amount, 'f', 2);
            const QByteArray doc =
                QStringLiteral("<R><OPERATION>"
                               "<RECORD OPERTYPE=\"1\" OPERDATE=\"04.05.2026\" CURRTODESC=\"RUB\" SUMTO=\"5\"/>"
                               "<RECORD OPERTYPE=\"1\" OPERDATE=\"04.05.2026\" CURRTODESC=\"RUB\" %1=\"%2\"/>"
                               "</OPERATION></R>")
                    .arg(QLatin1String(attribute), amount)
                    .toUtf8();
            const qint64 before = Rows();
            try {
                ImportExchangeDocument(doc);
                ADD_FAILURE() << "imported";
            } catch (const DbError &e) {
                EXPECT_TRUE(e.text().startsWith(QStringLiteral("Запись 2, атрибут %1").arg(QLatin1String(attribute))))
                    << e.text().toStdString();
                EXPECT_TRUE(e.text().contains(kLargestShown)) << e.text().toStdString();
            }
            EXPECT_EQ(Rows(), before);
        }
    }
}

// Rates and commission percents keep eight decimals within fifteen digits:
// the largest of them is imported as the file writes it, on every kind of
// operation, and one unit beyond is refused naming the record, the
// attribute and the largest value.
TEST_P(ColumnLimits, ImportTakesTheLargestRateAndPercentAndRefusesOneBeyond)
{
    state().CurrentUserID = 1;
    state().CurrentLanguageID = 1;
    const QString largestShown = QStringLiteral("9 999 999.99999999");
    struct Case {
        const char *type, *attribute, *value;
        bool taken;
    } cases[] = {
        {"1", "RATETO", "9999999.99999999", true},
        {"2", "RATEFROM", "9999999.99999999", true},
        {"3", "RATETO", "9999999.99999999", true},
        {"3", "RATEFROM", "9999999.99999999", true},
        {"1", "COMMISSION", "9999999.99999999", true},
        {"3", "COMMISSIONTO", "9999999.99999999", true},
        {"1", "RATETO", "10000000", false},
        {"2", "RATEFROM", "9999999.999999999", false}, // rounds onto 10 000 000
        {"3", "RATETO", "12345678.5", false},
        {"3", "RATEFROM", "10000000.00000000", false},
        {"1", "COMMISSION", "10000000", false},
        {"3", "COMMISSIONTO", "99999999.9", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ' ' << c.attribute << '=' << c.value);
        const QByteArray doc =
            QStringLiteral("<R><OPERATION>"
                           "<RECORD OPERTYPE=\"1\" OPERDATE=\"04.05.2026\" CURRTODESC=\"RUB\" SUMTO=\"5\"/>"
                           "<RECORD OPERTYPE=\"%1\" OPERDATE=\"04.05.2026\" CURRTODESC=\"RUB\" CURRFROMDESC=\"USD\" "
                           "SUMTO=\"5\" SUMFROM=\"5\" %2=\"%3\"/>"
                           "</OPERATION></R>")
                .arg(QLatin1String(c.type), QLatin1String(c.attribute), QLatin1String(c.value))
                .toUtf8();
        const qint64 before = Rows();
        if (c.taken) {
            ASSERT_NO_THROW(ImportExchangeDocument(doc));
            EXPECT_EQ(Rows(), before + 2);
            EXPECT_EQ(FormatFixed(StoredMax(c.attribute), 8), QLatin1String(c.value));
            Statement(conn(), QStringLiteral("DELETE FROM OPERATION")).exec();
            continue;
        }
        try {
            ImportExchangeDocument(doc);
            ADD_FAILURE() << "imported";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("Запись 2, атрибут %1").arg(QLatin1String(c.attribute))))
                << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(largestShown)) << e.text().toStdString();
        }
        EXPECT_EQ(Rows(), before);
    }
}

// A text written into the file with characters the exchange's code page
// has no byte for (an emoji, a Chinese name) would be narrowed into "?":
// it is refused naming the record and the attribute, in the interface
// language, and nothing of the file is stored.
TEST_P(ColumnLimits, ImportRefusesATextItCannotStoreUnaltered)
{
    state().CurrentUserID = 1;
    const QString emoji = QString(64, QChar(0)).replace(QChar(0), QStringLiteral("\U0001F600"));
    struct Case {
        const char *attribute;
        QString value;
    } cases[] = {
        {"ARTICLEDESC", emoji},
        {"DESCRIPTION", QStringLiteral("Обед \U0001F37D")},
        {"CONTRAGENTDESC", QStringLiteral("北京")},
        {"OPERNUMBER", QStringLiteral("\u20AC\u0100")}, // the euro has a byte, a-macron has none
    };
    for (int language : {1, 2}) {
        state().CurrentLanguageID = language;
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.attribute << " language " << language);
            const QByteArray doc =
                QStringLiteral("<R><OPERATION>"
                               "<RECORD OPERTYPE=\"1\" OPERDATE=\"04.05.2026\" CURRTODESC=\"RUB\" SUMTO=\"5\" %1=\"%2\"/>"
                               "</OPERATION></R>")
                    .arg(QLatin1String(c.attribute), c.value)
                    .toUtf8();
            const qint64 before = Rows();
            const qint64 articles = Count(QStringLiteral("SELECT COUNT(*) AS N FROM ARTICLE"));
            try {
                ImportExchangeDocument(doc);
                ADD_FAILURE() << "imported";
            } catch (const DbError &e) {
                const QString head = language == 1 ? QStringLiteral("Запись 1, атрибут %1")
                                                   : QStringLiteral("Record 1, attribute %1");
                EXPECT_TRUE(e.text().startsWith(head.arg(QLatin1String(c.attribute)))) << e.text().toStdString();
                EXPECT_TRUE(e.text().contains(language == 1 ? QStringLiteral("без искажения")
                                                            : QStringLiteral("unaltered")))
                    << e.text().toStdString();
            }
            EXPECT_EQ(Rows(), before);
            EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) AS N FROM ARTICLE")), articles);
        }
    }
    state().CurrentLanguageID = 1;
}

TOBRIX_BOTH_KINDS(ColumnLimits);
