/*
 * Helpers that seed debt rows and make the database refuse chosen writes for the debt tests.
 * InsertSeedDebt builds an INSERT into OPERATION whose column names come partly from PrincipalSide
 * and RepaymentSide for the debt kind, and whose optional columns depend on the state and on
 * operId. FailChainInserts and FailDebtDeleteOf install a trigger in one of two dialects, picked
 * by conn().isServer(); the server dialect first needs the TEST_REFUSED exception, which
 * EnsureServerException creates once per database name. DebtTestContext wraps a list of names into
 * a DebtContext predicate.
 */
#include "test_debtbookings_util.h"

#include "dmunit.h"
#include "encoding.h"
#include "programstate.h"
#include "statement.h"
#include "textutil.h"


// Runs one statement with no binds and reads no result; used for DDL and raw inserts.
void DebtTestExec(const QString &sql)
{
    Statement st(conn(), sql);
    st.exec();
}

void DebtTestMessages(int languageId)
{
    // The ID is stored before state().language() is asked, so the messages are set from the state
    // after the switch.
    state().CurrentLanguageID = languageId;
    SetSharedMessages(state().language());
}

qint64 InsertSeedDebt(const SeedDebt &d)
{
    // Each side supplies column names (sum, currency, rate) that are spliced into the column list;
    // the principal side always gets all three, the repayment side always gets its sum.
    const DebtSide p = PrincipalSide(d.kind);
    const DebtSide r = RepaymentSide(d.kind);
    // Only repaid and partly repaid debts get the return date, payment and repayment currency and
    // rate columns; any other state binds the repayment sum as 0.
    const bool repaid = d.state == DebtRepaid || d.state == DebtPartlyRepaid;
    QString cols = QStringLiteral("OPERTYPE, ISDEBT, DEBTSTATE, OPERDATE, DATETO, PERCENTDEBT, INPERIOD, FINESUM, "
                                  "DESCRIPTION, ACCOUNTID, ARTICLEID, PROJECTID, CONTRAGENTID, OUSERID, EDITOUSERID, "
                                  "EDITDATE, ") + p.sum + QStringLiteral(", ") + p.currency + QStringLiteral(", ") +
                   p.rate + QStringLiteral(", ") + r.sum;
    // Must pair one to one with cols: the literal 1s fill ISDEBT, ACCOUNTID, ARTICLEID, PROJECTID,
    // CONTRAGENTID, OUSERID and EDITOUSERID.
    QString vals = QStringLiteral(":OPERTYPE, 1, :DEBTSTATE, :OPERDATE, :DATETO, :PERCENTDEBT, :INPERIOD, :FINESUM, "
                                  ":DESCRIPTION, 1, 1, 1, 1, 1, 1, :EDITDATE, :PSUM, :PCUR, :PRATE, :RSUM");
    // An operId of 0 (the default) leaves OPERID out of the insert; a positive one is written,
    // which is the kind of row FailChainInserts makes the database refuse.
    if (d.operId > 0) {
        cols += QStringLiteral(", OPERID");
        vals += QStringLiteral(", :OPERID");
    }
    if (repaid) {
        cols += QStringLiteral(", RETURNDATE, PAYSUM, ") + r.currency + QStringLiteral(", ") + r.rate;
        vals += QStringLiteral(", :RETURNDATE, :PAYSUM, :RCUR, :RRATE");
    }
    Statement st(conn(),
                 QStringLiteral("INSERT INTO OPERATION (") + cols + QStringLiteral(") VALUES (") + vals + ")");
    // Binds go by name, so their order need not follow the columns; each optional placeholder is
    // bound under the same condition that added it.
    st.bindInt("OPERTYPE", d.kind);
    st.bindInt("DEBTSTATE", d.state);
    st.bindDate("OPERDATE", d.issue);
    st.bindDate("DATETO", d.due);
    st.bindDouble("PERCENTDEBT", d.percent);
    st.bindInt("INPERIOD", d.period);
    st.bindDouble("FINESUM", d.fine);
    st.bindText("DESCRIPTION", EncodeStoredText(d.description));
    st.bindText("EDITDATE", EditDateNow());
    st.bindDouble("PSUM", d.principal);
    st.bindInt("PCUR", d.currency);
    st.bindDouble("PRATE", d.rate);
    st.bindDouble("RSUM", repaid ? d.repaidSum : 0.0);
    if (d.operId > 0)
        st.bindInt("OPERID", d.operId);
    if (repaid) {
        st.bindDate("RETURNDATE", d.returnDate);
        st.bindDouble("PAYSUM", d.paySum);
        // The repayment is written in the debt's own currency; only its rate differs.
        st.bindInt("RCUR", d.currency);
        st.bindDouble("RRATE", d.repaidRate);
    }
    // The returned value is what callers pass on as the new row's id, e.g.
    // ReadDebtRow(InsertSeedDebt(s)).
    return st.execInsert("OPERATION");
}

qint64 AddTestCurrency(const QString &code, double rate, const QString &unit)
{
    Statement st(conn(), QStringLiteral("INSERT INTO OCURRENCY (DESCRIPTION, RATE, CURRUNIT, OUSERID, "
                                                 "EDITOUSERID, EDITDATE) VALUES (:D, :R, :U, 1, 1, :E)"));
    st.bindText("D", code).bindDouble("R", rate).bindText("U", unit).bindText("E", EditDateNow());
    return st.execInsert("OCURRENCY");
}

static void EnsureServerException()
{
    // Static, so it outlives each test; a database with another name gets the exception again,
    // while a repeat call on the same one skips the CREATE.
    static QString made;
    if (made == conn().database())
        return;
    DebtTestExec(QStringLiteral("CREATE EXCEPTION TEST_REFUSED 'refused by the test'"));
    // Recorded only after the CREATE returns, so a failing CREATE leaves it unchanged.
    made = conn().database();
}

void FailChainInserts()
{
    if (conn().isServer()) {
        EnsureServerException();
        DebtTestExec(QStringLiteral("CREATE TRIGGER TEST_NO_CHAIN FOR OPERATION BEFORE INSERT POSITION 20 AS "
                                    "BEGIN IF (NEW.OPERID IS NOT NULL) THEN EXCEPTION TEST_REFUSED; END"));
    } else {
        DebtTestExec(QStringLiteral("CREATE TRIGGER TEST_NO_CHAIN BEFORE INSERT ON OPERATION WHEN NEW.OPERID IS NOT "
                                    "NULL BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
    }
}

void FailDebtDeleteOf(qint64 id)
{
    // The id is spliced into the trigger text as a number, since the trigger body takes no binds.
    const QString n = QString::number(id); // the test's own number
    if (conn().isServer()) {
        EnsureServerException();
        // Only the row with that ID is refused; deletes of other rows still pass.
        DebtTestExec(QStringLiteral("CREATE TRIGGER TEST_NO_DELETE FOR OPERATION BEFORE DELETE POSITION 20 AS "
                                    "BEGIN IF (OLD.ID = %1) THEN EXCEPTION TEST_REFUSED; END")
                         .arg(n));
    } else {
        DebtTestExec(QStringLiteral("CREATE TRIGGER TEST_NO_DELETE BEFORE DELETE ON OPERATION WHEN OLD.ID = %1 "
                                    "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                         .arg(n));
    }
}

DebtContext DebtTestContext(const QStringList &allowed)
{
    DebtContext c;
    // allowed is captured by value, so the predicate keeps its own copy; an empty list enables
    // nothing, e.g. {"Edit"} allows "Edit" and refuses every other name.
    c.commandEnabled = [allowed](const QString &name) {
        return allowed.contains(QStringLiteral("*")) || allowed.contains(name);
    };
    return c;
}
