/*
 * Writes one debt row into OPERATION with each column bound from TestDebt, the description encoded
 * as stored text, both rates fixed at 1 and a fixed edit date.
 */
#include "debttestutil.h"

#include "dmunit.h"
#include "encoding.h"
#include "statement.h"

qint64 InsertDebt(const TestDebt &d)
{
    Statement st(conn(),
                 "INSERT INTO OPERATION (OPERTYPE, OPERDATE, DESCRIPTION, ACCOUNTID, ARTICLEID, PROJECTID, "
                 "CONTRAGENTID, CURRFROMID, SUMFROM, RATEFROM, CURRTOID, SUMTO, RATETO, OPERID, DEBTSTATE, DATETO, "
                 "RETURNDATE, PERCENTDEBT, INPERIOD, FINESUM, PAYSUM, OUSERID, EDITOUSERID, EDITDATE) VALUES "
                 "(:T, :D, :DESC, :ACC, :ART, :PRJ, :CTR, :CF, :SF, 1, :CT, :ST, 1, :OPERID, :STATE, :DT, :RD, "
                 ":PCT, :PER, :FINE, :PAID, :U, :EU, '01.03.2026 10:00:00')");
    // Type 6 puts the principal on the FROM side and zeroes the TO side; any other type does the
    // reverse. With Sum 1000 and Currency 1, type 6 gives CURRFROMID 1 and SUMFROM 1000 with
    // CURRTOID 0 and SUMTO 0.
    const bool owed = d.Type == 6;
    st.bindInt("T", d.Type)
        .bindDate("D", d.OperDate)
        .bindText("DESC", EncodeStoredText(d.Description))
        .bindInt("ACC", d.Account)
        .bindInt("ART", d.Article)
        .bindInt("PRJ", d.Project)
        .bindInt("CTR", d.Contragent)
        .bindInt("CF", owed ? d.Currency : 0)
        .bindDouble("SF", owed ? d.Sum : 0)
        .bindInt("CT", owed ? 0 : d.Currency)
        .bindDouble("ST", owed ? 0 : d.Sum)
        .bindInt("STATE", d.State)
        .bindDate("DT", d.DateTo)
        .bindDate("RD", d.ReturnDate)
        .bindDouble("PCT", d.Percent)
        .bindInt("PER", d.InPeriod)
        .bindDouble("FINE", d.Fine)
        .bindDouble("PAID", d.Paid)
        .bindInt("U", d.User)
        .bindInt("EU", d.EditUser);
    // An OperID of 0 or less is stored as NULL, not as 0.
    if (d.OperID > 0)
        st.bindInt("OPERID", d.OperID);
    else
        st.bindNull("OPERID");
    return st.execInsert("OPERATION");
}
