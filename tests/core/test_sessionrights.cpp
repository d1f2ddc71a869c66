// A session's rights and its user's row are read again before each write:
// what another program changes meanwhile reaches the next write.
#include "dbwatch.h"
#include "dbfailures.h"
#include "dialect.h"
#include "dmunit.h"
#include "fakeui.h"
#include "fasthash.h"
#include "login.h"
#include "programstate.h"
#include "rights.h"
#include "serveraccounts.h"
#include "sessionusers.h"
#include "statement.h"
#include "testdb.h"
#include "transaction.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Counts a table's rows on the given connection, or -1 if no row comes back; the table name is
// joined into the text.
qint64 Count(Connection &c, const QString &table)
{
    Statement st(c, QStringLiteral("SELECT COUNT(*) AS N FROM ") + table);
    st.exec();
    return st.next() ? st.toInt("N") : -1;
}

// A write of the kind every booking makes: a row in a transaction.
void WriteArticle(const QString &name)
{
    Transaction tr(conn());
    // As the program writes a row: its author is the user writing it.
    Statement(conn(), QStringLiteral("INSERT INTO ARTICLE (DESCRIPTION, OUSERID, EDITOUSERID) VALUES (:D, :U, :U)"))
        .bindText("D", name)
        .bindInt("U", state().CurrentUserID)
        .exec();
    // A refused insert throws before this commit, so its row is never committed.
    tr.commit();
}

} // namespace

class SessionRights_ : public BothKinds {
protected:
    void TearDown() override
    {
        // Ends the session before the base teardown, so a test that logged a user in leaves no
        // session behind for the next one.
        EndUserSession();
        BothKinds::TearDown();
    }
};

// What the other program does, and the start of the message the next write
// gets in each language.
struct ChangeCase {
    const char *name;
    // Runs on a second connection with the logged-in user's ID, changing that user's data while
    // the session is open.
    std::function<void(Connection &, qint64 user)> change;
    // Expected message prefixes: ru for language 1, en for language 2.
    const char *ru;
    const char *en;
};

TEST_P(SessionRights_, AChangeByAnotherConnectionRefusesTheNextWriteAndNothingIsWritten)
{
    // Taken once and captured by value, since the rights column name differs between the kinds.
    const QString column = ActionRightColumn();
    const ChangeCase cases[] = {
        {"right taken away",
         [column](Connection &c, qint64 user) {
             Statement st(c, QStringLiteral("UPDATE ACTIONRIGHT SET %1 = 0 WHERE OUSERID = :U AND ACTIONID = "
                                            "(SELECT A.ID FROM ACTION A JOIN FORM F ON F.ID = A.FORMID "
                                            "WHERE F.FORMNAME = 'MainForm' AND A.ACTIONNAME = 'Delete')")
                                 .arg(column));
             st.bindInt("U", user).exec();
         },
         "У пользователя «Петр» нет права «Удалить» («Операции по счетам»)",
         "The user \"Петр\" has no right \"Delete\" (Operations)"},
        {"user deleted",
         [](Connection &c, qint64 user) {
             // As the users window removes a user: the account goes too.
             Transaction tr(c);
             QString account;
             // Where users are server accounts, the account name is read before the row is
             // deleted, because afterwards it could no longer be looked up.
             if (c.dialect().usersAreServerAccounts()) {
                 Statement a(c, QStringLiteral("SELECT SRVUSER FROM OUSER WHERE ID = :U"));
                 a.bindInt("U", user).exec();
                 if (a.next())
                     account = a.toText("SRVUSER");
             }
             Statement(c, QStringLiteral("DELETE FROM OUSER WHERE ID = :U")).bindInt("U", user).exec();
             // The account is dropped in the same transaction, and only when one was found.
             if (!account.isEmpty())
                 DropServerAccount(c, account);
             tr.commit();
         },
         "Пользователь «Петр» удалён", "The user \"Петр\" has been deleted"},
        {"password changed",
         [](Connection &c, qint64 user) {
             Statement st(c, QStringLiteral("UPDATE OUSER SET PWD = :P WHERE ID = :U"));
             // A new hash makes the stored password differ from the one the session logged in
             // with.
             st.bindBytes("P", HashPassword(QStringLiteral("new"), TestHashIterations)).bindInt("U", user).exec();
         },
         "Логин или пароль пользователя «Петр» изменён", "The login or password of the user \"Петр\" has been changed"},
    };
    for (const ChangeCase &c : cases) {
        for (const int language : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + (language == 1 ? " ru" : " en"));
            // A fresh user for each case and language; the login joins the case name and language,
            // so logins never collide.
            const qint64 petr = AddLoginUser(QStringLiteral("Петр"), QStringLiteral("petr%1%2").arg(c.name).arg(language),
                                             QStringLiteral("pw"));
            SetCommandRight(petr, "MainForm", "Delete");
            // The server lets the article rows through only with the book's own right.
            SetCommandRight(petr, "ArticleListForm", "Add");
            // The login runs in language 1 and the language changes only afterwards, so the
            // refusal text follows the language current at the write.
            state().CurrentLanguageID = 1;
            ASSERT_TRUE(CheckLogin(QStringLiteral("petr%1%2").arg(c.name).arg(language), QStringLiteral("pw")));
            state().CurrentLanguageID = language;
            {
                // The scope opens and the first write succeeds before the change, so the refusal
                // must come from the re-read, not from the scope's own check.
                const RightScope command({{QStringLiteral("MainForm"), QStringLiteral("Delete")}});
                WriteArticle(QStringLiteral("before"));
                auto other = SecondConnection();
                c.change(*other, petr);
                other->close();
                // The count before the refused write; it must be the same after both refusals.
                const qint64 articles = Count(conn(), QStringLiteral("ARTICLE"));
                try {
                    WriteArticle(QStringLiteral("after"));
                    ADD_FAILURE() << "the write was not refused";
                } catch (const RightRefused &e) {
                    EXPECT_TRUE(e.text().startsWith(QString::fromUtf8(language == 1 ? c.ru : c.en))) << e.text().toStdString();
                }
                // A statement outside a booking is refused alike.
                EXPECT_THROW(Statement(conn(), QStringLiteral("DELETE FROM ARTICLE")).exec(), RightRefused);
                EXPECT_EQ(Count(conn(), QStringLiteral("ARTICLE")), articles);
            }
            // The next command is refused before it starts.
            EXPECT_THROW(RightScope({{QStringLiteral("MainForm"), QStringLiteral("Delete")}}), RightRefused);
            // Returns to acting as administrator before the next case adds its user.
            ActAsAdministratorAgain();
        }
    }
}

TEST_P(SessionRights_, AScopeNeedsTheRightsOfTheScopesAroundIt)
{
    const qint64 petr = AddLoginUser(QStringLiteral("Петр"), QStringLiteral("petr"), QStringLiteral("pw"));
    // The user gets Income and the article Add, but not Outcome or Convert.
    SetCommandRight(petr, "MainForm", "Income");
    SetCommandRight(petr, "ArticleListForm", "Add");
    ASSERT_TRUE(CheckLogin(QStringLiteral("petr"), QStringLiteral("pw")));
    // A scope whose command lacks its right throws when it is built.
    EXPECT_THROW(RightScope({{QStringLiteral("MainForm"), QStringLiteral("Outcome")}}), RightRefused);
    const RightScope income({{QStringLiteral("MainForm"), QStringLiteral("Income")}});
    {
        // A picker's new article inside an income dialog.
        const RightScope add({{QStringLiteral("ArticleListForm"), QStringLiteral("Add")}});
        WriteArticle(QStringLiteral("from the picker"));
        // A command tested on the way (a copy tests the kind it copies)
        // is needed by the writes after it.
        RightScope::claim({QStringLiteral("MainForm"), QStringLiteral("Convert")});
        // Convert is a right the user lacks, so the write right after the claim is refused even
        // inside the Add scope.
        EXPECT_THROW(WriteArticle(QStringLiteral("claimed")), RightRefused);
    }
    {
        // The administrator takes the right away in his own program.
        auto admin = SecondConnection();
        Statement st(*admin, QStringLiteral("UPDATE ACTIONRIGHT SET %1 = 0 WHERE OUSERID = :U AND ACTIONID = "
                                            "(SELECT A.ID FROM ACTION A JOIN FORM F ON F.ID = A.FORMID "
                                            "WHERE F.FORMNAME = 'MainForm' AND A.ACTIONNAME = 'Income')")
                                 .arg(ActionRightColumn()));
        st.bindInt("U", petr).exec();
        admin->close();
    }
    // With Income taken away by the other connection, the outer income scope no longer holds, so
    // even a write outside the Add scope is refused.
    EXPECT_THROW(WriteArticle(QStringLiteral("income taken")), RightRefused);
    Statement st(conn(), QStringLiteral("SELECT DESCRIPTION FROM ARTICLE WHERE DESCRIPTION IN "
                                        "('from the picker', 'claimed', 'income taken')"));
    st.exec();
    // Of the three descriptions, only the first, written while every enclosing scope's right held,
    // reached the table.
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.toText("DESCRIPTION"), QStringLiteral("from the picker"));
    EXPECT_FALSE(st.next()) << "only the write made while granted";
}

TEST_P(SessionRights_, WithoutALoginNothingIsAskedAndALoginAsksOneStatementPerWrite)
{
    WriteArticle(QStringLiteral("start-up"));
    const qint64 petr = AddLoginUser(QStringLiteral("Петр"), QStringLiteral("petr"), QStringLiteral("pw"));
    SetCommandRight(petr, "ArticleListForm", "Add");
    ASSERT_TRUE(CheckLogin(QStringLiteral("petr"), QStringLiteral("pw")));
    const RightScope add({{QStringLiteral("ArticleListForm"), QStringLiteral("Add")}});
    int statements = 0;
    {
        // Counts each executed statement while this block is open, the transaction's rights read
        // included.
        AfterEachStatement count([&] { ++statements; });
        Transaction tr(conn());
        for (int i = 0; i < 5; ++i)
            Statement(conn(), QStringLiteral("INSERT INTO ARTICLE (DESCRIPTION, OUSERID, EDITOUSERID) VALUES (:D, :U, :U)"))
                .bindText("D", QStringLiteral("row %1").arg(i))
                .bindInt("U", state().CurrentUserID)
                .exec();
        tr.commit();
    }
    // Five inserts plus one rights read give 6; a read before every statement would give 10.
    EXPECT_EQ(statements, 6) << "one read of the rights for the booking, then its five rows";
}

TOBRIX_BOTH_KINDS(SessionRights_);
