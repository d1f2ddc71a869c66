#include "accountstate.h"
#include "dberror.h"
#include "dmunit.h"
#include "numbers.h"
#include "operationsums.h"
#include "statement.h"
#include "storedread.h"
#include "textutil.h"
#include "transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <map>

std::vector<TStateCurrency> ReadStateCurrencies()
{
    std::vector<TStateCurrency> list;
    Statement st(conn(), QStringLiteral("SELECT * FROM OCURRENCY ORDER BY ID"));
    st.exec();
    while (st.next())
        list.push_back({st.toInt(QStringLiteral("ID")), st.toText(QStringLiteral("DESCRIPTION"))});
    return list;
}

QString FigureText(double value)
{
    // Exactly zero leaves the cell empty; anything else is written.
    return value == 0.0 ? QString() : FormatGrouped(value, 2);
}

int FigureColor(double value)
{
    return value < 0.0 ? statecolor::Red : statecolor::Black;
}

namespace {

// Arriving and leaving sums by account and currency of every side dated on
// or before the day, each side on the day its money moved: one grouped pass
// over the journal (the rows of accounts no longer in the list included).
// A failure is shown once by the caller.
using SideTotals = std::map<std::pair<qint64, qint64>, double>; // (account, currency)

void ReadBalances(const QDate &upTo, SideTotals &in, SideTotals &out)
{
    // Up to a recent day most of the journal counts: one pass over the
    // table. Grouped by the bare account, SQLite would walk the account's
    // index for its order with a row lookup per entry.
    const QString toDay = SideDateColumn(true), fromDay = SideDateColumn(false);
    Statement st(conn(),
                 QStringLiteral("SELECT %3 AS A, OPERATION.CURRTOID AS CT, OPERATION.CURRFROMID AS CF, "
                                "CASE WHEN %1<=:TODATE THEN 1 ELSE 0 END AS TIN, "
                                "CASE WHEN %2<=:TODATE THEN 1 ELSE 0 END AS FIN, "
                                "SUM(OPERATION.SUMTO) AS ST, SUM(OPERATION.SUMFROM) AS SF FROM OPERATION "
                                "WHERE %1<=:TODATE OR %2<=:TODATE GROUP BY 1, 2, 3, 4, 5")
                     .arg(toDay, fromDay, NoIndexColumn(QStringLiteral("OPERATION.ACCOUNTID"))));
    st.bindDate(QStringLiteral("TODATE"), upTo);
    st.exec();
    while (st.next()) {
        const qint64 a = st.toInt(QStringLiteral("A"));
        if (st.toInt(QStringLiteral("TIN")) == 1)
            in[{a, st.toInt(QStringLiteral("CT"))}] += st.toDouble(QStringLiteral("ST"));
        if (st.toInt(QStringLiteral("FIN")) == 1)
            out[{a, st.toInt(QStringLiteral("CF"))}] += st.toDouble(QStringLiteral("SF"));
    }
}

double Get(const SideTotals &t, qint64 account, qint64 currency)
{
    const auto it = t.find({account, currency});
    return it == t.end() ? 0.0 : it->second;
}

QDate StateDate(const QString &text)
{
    const QDate d = DateFromText(text.trimmed());
    if (!d.isValid())
        throw DbError(QStringLiteral("'%1' is not a valid date").arg(text));
    return d;
}

} // namespace

TAccountsState ReadAccountsState(const QString &dateText)
{
    ReadSnapshot snapshot(conn());
    TAccountsState s;
    s.Currencies = ReadStateCurrencies();
    StoredSelect st(AccountTable(), {QStringLiteral("ID"), QStringLiteral("DESCRIPTION")}, {},
                    {QStringLiteral("DESCRIPTION")});
    while (st.next()) {
        TAccountsStateRow row;
        row.AccountID = st.toInt(QStringLiteral("ID"));
        row.Name = st.toText(QStringLiteral("DESCRIPTION"));
        s.Rows.push_back(std::move(row));
    }
    // One grouped statement whatever the number of accounts and currencies;
    // the totals are read from the journal itself, rows of accounts that are
    // no longer in the list included. A failing read throws: no figure is
    // better than a 0 that looks computed.
    SideTotals in, out;
    ReadBalances(StateDate(dateText), in, out);
    SideTotals totalIn, totalOut; // every account's under account 0
    for (const auto &[key, sum] : in)
        totalIn[{0, key.second}] += sum;
    for (const auto &[key, sum] : out)
        totalOut[{0, key.second}] += sum;
    for (TAccountsStateRow &row : s.Rows)
        for (const TStateCurrency &c : s.Currencies)
            row.Balances.push_back(Get(in, row.AccountID, c.ID) - Get(out, row.AccountID, c.ID));
    for (const TStateCurrency &c : s.Currencies)
        s.Totals.push_back(Get(totalIn, 0, c.ID) - Get(totalOut, 0, c.ID));
    return s;
}

std::vector<TAccountStateRow> ReadAccountState(qint64 accountId, const QDate &from, const QDate &to)
{
    ReadSnapshot snapshot(conn());
    // One grouped statement gives both sides' three figures of every
    // currency: before the period, in it, and up to its end, each side on
    // the day its money moved.
    struct Figures {
        double Start = 0, Movement = 0, End = 0;
    };
    // A failing read throws: no figure is better than a 0 that looks computed.
    std::map<qint64, Figures> sides[2]; // [income]
    {
        // Conditional sums over each side's own day, grouped by the currency
        // of each side.
        const QString toDay = SideDateColumn(true), fromDay = SideDateColumn(false);
        const auto figures = [](const QString &amount, const QString &day, const QChar side) {
            return QStringLiteral("SUM(CASE WHEN %2<=:STARTDATE THEN %1 END) AS B_%3, "
                                  "SUM(CASE WHEN %2>=:FROMDATE AND %2<=:TODATE THEN %1 END) AS M_%3, "
                                  "SUM(CASE WHEN %2<=:TODATE THEN %1 END) AS E_%3")
                .arg(amount, day)
                .arg(side);
        };
        QString sql = QStringLiteral("SELECT OPERATION.CURRTOID AS CT, OPERATION.CURRFROMID AS CF, %1, %2 "
                                     "FROM OPERATION WHERE (%3<=:LASTDATE OR %4<=:LASTDATE)")
                          .arg(figures(QStringLiteral("OPERATION.SUMTO"), toDay, u'T'),
                               figures(QStringLiteral("OPERATION.SUMFROM"), fromDay, u'F'), toDay, fromDay);
        if (accountId >= 0)
            sql += QStringLiteral(" AND %1=:ACCOUNTID")
                       .arg(JournalColumn(QStringLiteral("OPERATION.ACCOUNTID"), IndexesForAccount(accountId)));
        sql += QStringLiteral(" GROUP BY OPERATION.CURRTOID, OPERATION.CURRFROMID");
        Statement st(conn(), sql);
        const QDate start = StateDate(DateText(from.addDays(-1))), end = StateDate(DateText(to));
        st.bindDate(QStringLiteral("STARTDATE"), start);
        st.bindDate(QStringLiteral("FROMDATE"), StateDate(DateText(from)));
        st.bindDate(QStringLiteral("TODATE"), end);
        st.bindDate(QStringLiteral("LASTDATE"), qMax(start, end)); // a period given backwards still has a start
        if (accountId >= 0)
            st.bindInt(QStringLiteral("ACCOUNTID"), accountId);
        st.exec();
        while (st.next()) {
            for (const bool income : {true, false}) {
                const QString side = income ? QStringLiteral("_T") : QStringLiteral("_F");
                Figures &f = sides[income ? 1 : 0][st.toInt(income ? QStringLiteral("CT") : QStringLiteral("CF"))];
                f.Start += st.toDouble(QStringLiteral("B") + side);
                f.Movement += st.toDouble(QStringLiteral("M") + side);
                f.End += st.toDouble(QStringLiteral("E") + side);
            }
        }
    }
    const auto figures = [&sides](bool income, qint64 c) {
        const auto &side = sides[income ? 1 : 0];
        const auto it = side.find(c);
        return it == side.end() ? Figures{} : it->second;
    };
    std::vector<TAccountStateRow> rows;
    for (const TStateCurrency &c : ReadStateCurrencies()) {
        const Figures in = figures(true, c.ID), out = figures(false, c.ID);
        TAccountStateRow r;
        r.Currency = c.DESCRIPTION;
        r.Start = in.Start - out.Start;
        r.Movement = in.Movement - out.Movement;
        r.End = in.End - out.End;
        rows.push_back(r);
    }
    return rows;
}

QString AccountStateCaption(qint64 accountId, const QString &fromText, const QString &toText, Language language)
{
    // The "c" of the Russian captions is the Latin letter, as users know it.
    if (accountId >= 1)
        return TextIn(language, QStringLiteral("Состояние счета c: "), QStringLiteral("Account balance from: ")) +
               fromText + TextIn(language, QStringLiteral(" по: "), QStringLiteral(" to: ")) + toText;
    return TextIn(language, QStringLiteral("Состояние всех счетов c: "),
                  QStringLiteral("Balance of all accounts from: ")) +
           fromText + TextIn(language, QStringLiteral(" по: "), QStringLiteral(" to: ")) + toText;
}

namespace accountstate {

namespace {

QString TrimControls(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() < 33)
        ++b;
    while (e > b && text.at(e - 1).unicode() < 33)
        --e;
    return text.mid(b, e - b);
}

QString Attr(const char *name, const QString &value)
{
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), value);
}

} // namespace

std::vector<QString> ExportDocument(const TGridSnapshot &grid)
{
    std::vector<QString> lines;
    lines.push_back(QStringLiteral("<html>"));
    lines.push_back(QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"));
    lines.push_back(QStringLiteral("<body>"));
    lines.push_back(QStringLiteral("  <table") + Attr("border", QStringLiteral("1")) +
                    Attr("width", QString::number(grid.Width)) + Attr("height", QString::number(grid.Height)) +
                    Attr("bordercolor", QStringLiteral("#CCCCCC")) +
                    Attr("style", QStringLiteral("border-collapse:collapse")) +
                    Attr("cellpadding", QStringLiteral("0")) + Attr("cellspacing", QStringLiteral("0")) + u'>');
    for (size_t r = 0; r < grid.Texts.size(); ++r) {
        lines.push_back(QStringLiteral("  <tr>"));
        const auto &row = grid.Texts[r];
        for (size_t c = 0; c < grid.ColumnWidths.size(); ++c) {
            QString text = TrimControls(c < row.size() ? row[c] : QString());
            // Amounts go to the spreadsheet with a decimal comma.
            if (r >= 1 && c >= 1)
                text = TrimControls(text.replace(u'.', u','));
            // Account and currency names are user text: never markup.
            text = text.isEmpty() ? QStringLiteral(" ") : text.toHtmlEscaped();
            const int height = r < grid.RowHeights.size() ? grid.RowHeights[r] : 0;
            lines.push_back(QStringLiteral("    <td") + Attr("width", QString::number(grid.ColumnWidths[c])) +
                            Attr("height", QString::number(height)) +
                            Attr("align", c == 0 ? QStringLiteral("left") : QStringLiteral("right")) +
                            Attr("style", QStringLiteral("font-family: tahoma, verdana, Arial; font-size: 12px;")) +
                            QStringLiteral(">&nbsp;") + text + QStringLiteral("</td>"));
        }
        lines.push_back(QStringLiteral("  </tr>"));
    }
    lines.push_back(QStringLiteral("  </table>"));
    lines.push_back(QStringLiteral("</body>"));
    lines.push_back(QStringLiteral("</html>"));
    return lines;
}


} // namespace accountstate
