#include "accountstate.h"
#include "dberror.h"
#include "dmunit.h"
#include "numbers.h"
#include "operationsums.h"
#include "statement.h"
#include "textutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

std::vector<TStateCurrency> ReadStateCurrencies()
{
    std::vector<TStateCurrency> list;
    Statement st(dm->ZConnection, QStringLiteral("SELECT * FROM OCURRENCY ORDER BY ID"));
    st.exec();
    while (st.next())
        list.push_back({st.toInt(QStringLiteral("ID")), st.toText(QStringLiteral("DESCRIPTION"))});
    return list;
}

double AccountBalance(qint64 accountId, qint64 currencyId, const QString &dateText)
{
    return GetAccountTotalSum(accountId, currencyId, true, dateText) -
           GetAccountTotalSum(accountId, currencyId, false, dateText);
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

TAccountsState ReadAccountsState(const QString &dateText)
{
    TAccountsState s;
    s.Currencies = ReadStateCurrencies();
    Statement st(dm->ZConnection, QStringLiteral("SELECT * FROM ACCOUNT ORDER BY DESCRIPTION"));
    st.exec();
    while (st.next()) {
        TAccountsStateRow row;
        row.AccountID = st.toInt(QStringLiteral("ID"));
        row.Name = st.toText(QStringLiteral("DESCRIPTION"));
        s.Rows.push_back(std::move(row));
    }
    for (TAccountsStateRow &row : s.Rows)
        for (const TStateCurrency &c : s.Currencies)
            row.Balances.push_back(AccountBalance(row.AccountID, c.ID, dateText));
    for (const TStateCurrency &c : s.Currencies)
        s.Totals.push_back(AccountBalance(-1, c.ID, dateText));
    return s;
}

std::vector<TAccountStateRow> ReadAccountState(qint64 accountId, const QDate &from, const QDate &to)
{
    const QString df = DateText(from), dt = DateText(to), d0 = DateText(from.addDays(-1));
    std::vector<TAccountStateRow> rows;
    for (const TStateCurrency &c : ReadStateCurrencies()) {
        TAccountStateRow r;
        r.Currency = c.DESCRIPTION;
        r.Start = AccountBalance(accountId, c.ID, d0);
        r.Movement = GetAccountPeriodSum(accountId, c.ID, true, df, dt) -
                     GetAccountPeriodSum(accountId, c.ID, false, df, dt);
        r.End = AccountBalance(accountId, c.ID, dt);
        rows.push_back(r);
    }
    return rows;
}

QString AccountStateCaption(qint64 accountId, const QString &fromText, const QString &toText, bool english)
{
    // The "c" of the Russian captions is the Latin letter, as users know it.
    if (accountId >= 1)
        return (english ? QStringLiteral("Account balance from: ") : QStringLiteral("Состояние счета c: ")) +
               fromText + (english ? QStringLiteral(" to: ") : QStringLiteral(" по: ")) + toText;
    return (english ? QStringLiteral("Balance of all accounts from: ") : QStringLiteral("Состояние всех счетов c: ")) +
           fromText + (english ? QStringLiteral(" to: ") : QStringLiteral(" по: ")) + toText;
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
