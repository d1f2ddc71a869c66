// The journal's export over a list of several batches of rows, on both
// kinds, against the document built the plain way: every row taken from
// the grid's model field by field, its cells formed one by one. The export
// reads its rows otherwise (one statement in the grid's order where an
// index gives it, by key elsewhere), so any row out of place, missing,
// doubled or formed differently shows up as a difference.
#include "exchangeextension.h"
#include "journalexport.h"
#include "journalmodel.h"
#include "journalprint.h"
#include "dbwatch.h"
#include "journalindexes.h"
#include "journalquery.h"
#include "mainformfixture.h"
#include "printpages.h"
#include "xmltestutil.h"

#include "dmunit.h"
#include "encoding.h"
#include "fakeui.h"
#include "language.h"
#include "languages.h"
#include "mainextension.h"
#include "dberror.h"
#include "programstate.h"
#include "rowreader.h"
#include "statement.h"
#include "transaction.h"
#include "testdb.h"
#include "textutil.h"
#include "userparam.h"
#include "workingfolder.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Row `row` of the grid as the document shows it, from the model's fields.
TJournalExportRow PlainRow(const TJournalModel &m, int row)
{
    TJournalExportRow r;
    r.OperType = m.OperType(row);
    r.OperDate = DateText(m.OperDate(row));
    r.Description = WithoutLeadingBlanks(DecodeStoredText(m.StoredDescription(row)));
    r.SumTo = m.SumTo(row);
    r.SumFrom = m.SumFrom(row);
    r.CurrToDesc = m.Name(row, QStringLiteral("CURRTODESC"));
    r.CurrFromDesc = m.Name(row, QStringLiteral("CURRFROMDESC"));
    r.ArticleDesc = m.Name(row, QStringLiteral("ARTICLEDESC"));
    r.ProjectDesc = m.Name(row, QStringLiteral("PROJECTDESC"));
    r.ContragentDesc = m.Name(row, QStringLiteral("CONTRAGENTDESC"));
    r.AccountDesc = m.Name(row, QStringLiteral("ACCOUNTDESC"));
    r.TAccountDesc = m.Name(row, QStringLiteral("TACCOUNTDESC"));
    return r;
}

constexpr int kRows = 300; // more than two batches of keys

struct ListCase {
    const char *what;
    bool oneAccount; // account 1, else every account
    const char *field, *order;
    bool english;
    std::function<void(TJournalFilter &, qint64 article)> filter;
};

// Orders an index gives (read by one statement) and orders and filters it
// does not (read by key).
const std::vector<ListCase> &ListCases()
{
    static const std::vector<ListCase> cases = {
        {"every account by day", false, "OPERDATE", "ASC", false, {}},
        {"every account by day, descending, English", false, "OPERDATE", "DESC", true, {}},
        {"every account by key, descending", false, "ID", "DESC", false, {}},
        {"every account by kind", false, "OPERTYPE", "ASC", true, {}},
        {"every account by income, descending", false, "SUMTO", "DESC", false, {}},
        {"every account by article", false, "ARTICLEDESC", "ASC", true, {}},
        {"every account by description", false, "DESCRIPTION", "DESC", false, {}},
        {"account 1 by day", true, "OPERDATE", "ASC", false, {}},
        {"account 1 by day in a period, English", true, "OPERDATE", "DESC", true,
         [](TJournalFilter &f, qint64) {
             f.ISINTERVAL = 1;
             f.DATEFROM = QStringLiteral("01.03.2025");
             f.DATETO = QStringLiteral("31.12.2025");
         }},
        {"every account by day, one article", false, "OPERDATE", "ASC", false,
         [](TJournalFilter &f, qint64 article) {
             f.ISARTICLE = 1;
             f.ARTICLEID = article;
         }},
        {"every account by day, one currency", false, "OPERDATE", "ASC", true,
         [](TJournalFilter &f, qint64) {
             f.ISCURRENCY = 1;
             f.CURRENCYID = 1;
         }},
    };
    return cases;
}

class JournalExportRows : public MainFormKinds {
protected:
    void SetUp() override
    {
        MainFormKinds::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        RegisterExchangeExtension();
        folder = QDir(TestTempDir()).filePath(QStringLiteral("exportrows-%1").arg(server() ? "server" : "desktop"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        SetWorkingFolder(folder);
        Fill();
    }
    void TearDown() override
    {
        form.reset();
        UnregisterMainExtension(QStringLiteral("exchange"));
        SetWorkingFolder({});
        MainFormKinds::TearDown();
    }

    qint64 Named(const char *table, const QString &name)
    {
        return Insert(QString::fromLatin1(table), {{"DESCRIPTION", name}, {"OUSERID", 1}, {"EDITOUSERID", 1}});
    }

    void Fill()
    {
        bank = Named("ACCOUNT", QStringLiteral("Банк <&> \"кавычки\""));
        const qint64 eur = Named("OCURRENCY", QStringLiteral("EUR & €"));
        article = Named("ARTICLE", QStringLiteral("Аренда <офиса>"));
        const qint64 other = Named("ARTICLE", QStringLiteral("Alpha"));
        const qint64 project = Named("PROJECT", QStringLiteral("Стройка"));
        const qint64 contragent = Named("CONTRAGENT", QStringLiteral("ООО \"Ромашка\" & Co"));
        const QStringList descriptions = {QStringLiteral("   Оплата аренды"), QStringLiteral("Покупка & <офис>  "),
                                          QString(), QStringLiteral("invoice №17"), QStringLiteral("Связь")};
        // Days repeat (ties go by key), amounts group, round and vanish,
        // names are missing on some rows; kinds 1-5.
        for (int i = 0; i < kRows; ++i) {
            const int type = 1 + i % 5;
            QVariantMap row{{"OPERTYPE", type},
                            {"OPERDATE", QDate(2025, 1, 1).addDays((i * 37) % 400)},
                            {"DESCRIPTION", EncodeStoredText(descriptions[i % descriptions.size()] +
                                                             (i % 3 ? QString::number(i) : QString()))},
                            {"ACCOUNTID", i % 3 ? qint64(1) : bank},
                            {"PLAN", i % 11 == 0 ? 1 : 0},
                            {"ISCOMMISSION", 0},
                            {"OUSERID", 1},
                            {"EDITOUSERID", 1}};
            // Keys without their row (one gone, one never there) name nothing, as on the grid.
            if (i % 4 != 1)
                row[QStringLiteral("ARTICLEID")] = i % 4 == 0 ? article : other;
            else if (i % 8 == 5)
                row[QStringLiteral("ARTICLEID")] = other + 1000;
            if (i % 5 == 2)
                row[QStringLiteral("PROJECTID")] = project;
            else if (i % 10 == 7)
                row[QStringLiteral("PROJECTID")] = 0;
            if (i % 6 == 3)
                row[QStringLiteral("CONTRAGENTID")] = contragent;
            if (type == 4 || type == 5)
                row[QStringLiteral("TACCOUNTID")] = i % 3 ? bank : qint64(1);
            if (type != 2) {
                row[QStringLiteral("CURRTOID")] = i % 7 ? qint64(1) : eur;
                row[QStringLiteral("SUMTO")] = i % 13 == 0 ? 0.004 : (i * 1234.567) / 7;
                row[QStringLiteral("RATETO")] = 1;
            }
            if (type != 1) {
                row[QStringLiteral("CURRFROMID")] = i % 2 ? qint64(2) : eur;
                row[QStringLiteral("SUMFROM")] = i % 9 == 0 ? 1000000.0 : 0.5 + i;
                row[QStringLiteral("RATEFROM")] = 1;
            }
            ids.push_back(Insert(QStringLiteral("OPERATION"), row));
        }
    }

    // The list as the window holds it for the account (-1: all accounts).
    void Show(qint64 account, const char *field, const char *order)
    {
        form->FillAccounts(account);
        form->Sort.Field = QLatin1String(field);
        form->Sort.Order = QLatin1String(order);
        form->GetRecords(0, account, form->Sort.Field, form->Sort.Order);
    }

    // The list of a case, its filter saved, in its language.
    void ShowCase(const ListCase &c)
    {
        const qint64 account = c.oneAccount ? 1 : -1;
        TJournalFilter f;
        if (c.filter)
            c.filter(f, article);
        bool found = false;
        ReadJournalFilter(1, account, &found);
        StoreJournalFilter(1, account, f, found);
        state().CurrentLanguageID = c.english ? 2 : 1;
        Show(account, c.field, c.order);
    }

    // The export's file against the plain document of the same list.
    void ExpectPlainDocument(const std::string &what)
    {
        const qint64 account = form->GetAccountID();
        const QString written = QDir(folder).filePath(QStringLiteral("operlist.xls"));
        QFile::remove(written);
        form->Execute(QStringLiteral("ActionExport"));
        const QByteArray actual = ReadBytes(written);
        ASSERT_FALSE(actual.isEmpty()) << what << ": nothing written";

        const TJournalModel &m = *form->JournalModel();
        const TJournalFilter filter = ReadJournalFilter(1, account);
        std::vector<TJournalExportRow> rows;
        for (int i = 0; i < m.rowCount(); ++i)
            rows.push_back(PlainRow(m, i));
        const QString plain = SaveAndOpenListCells(
            JournalExportDocument(InterfaceLanguage(), account, filter, rows, JournalExportCurrencies(filter),
                                  JournalTotalSums(1, account)),
            QStringLiteral("plain.xls"));
        const QByteArray expected = ReadBytes(plain);
        ASSERT_GT(expected.count("<tr>"), 1) << what;
        if (actual == expected)
            return;
        const QList<QByteArray> a = actual.split('\n'), e = expected.split('\n');
        qsizetype i = 0;
        while (i < a.size() && i < e.size() && a[i] == e[i])
            ++i;
        ADD_FAILURE() << what << ": differs from line " << i + 1 << "\n  plain:   " << e.value(i).toStdString()
                      << "\n  written: " << a.value(i).toStdString();
    }

    // A row in the middle of the list goes, another moves to another place
    // of the order, a new one comes: the list keeps its keys.
    void ChangeRowsOfTheList(const TJournalModel &m)
    {
        const qint64 gone = m.IdAt(150), moved = m.IdAt(200);
        Statement(conn(), QStringLiteral("DELETE FROM OPERATION WHERE ID=%1").arg(gone)).exec();
        Statement(conn(), QStringLiteral("UPDATE OPERATION SET OPERDATE=:D, SUMTO=SUMTO+1 WHERE ID=%1").arg(moved))
            .bindDate("D", QDate(2027, 1, 1))
            .exec();
        Insert(QStringLiteral("OPERATION"), {{"OPERTYPE", 1},
                                             {"OPERDATE", QDate(2025, 6, 1)},
                                             {"ACCOUNTID", 1},
                                             {"CURRTOID", 1},
                                             {"SUMTO", 5},
                                             {"RATETO", 1},
                                             {"PLAN", 0},
                                             {"ISCOMMISSION", 0},
                                             {"OUSERID", 1},
                                             {"EDITOUSERID", 1}});
    }

    // The printout's values of every record read through its data set's
    // reader (in order as a walk of the pages reads them, and records alone
    // as a page asked for reads them) against those the get-value event and
    // the data set give record by record: the same texts in every format.
    void ExpectPrintedRecordsAsByRecord(const std::string &what)
    {
        TJournalModel &m = *form->JournalModel();
        ASSERT_TRUE(m.CompleteOrder());
        TJournalPrintData data;
        data.Rows = &m;
        data.UserID = 1;
        data.AccountID = form->GetAccountID();
        data.TextLanguage = InterfaceLanguage();
        const TReportSource source = JournalReportSource(data);
        const QStringList names = {"OPERDATE",     "OPERNUMBER", "OperName",  "OperDesc",      "SUMTOF",
                                   "SUMFROMF",     "CURRTODESC", "CURRFROMDESC", "ARTICLEDESC", "PROJECTDESC",
                                   "CONTRAGENTDESC", "ACCOUNTDESC", "TACCOUNTDESC", "OUSERDESC", "EDITOUSERDESC",
                                   "EDITDATE",     "ID",         "OPERID",    "OPERTYPE",      "DESCRIPTION",
                                   "SUMTO",        "SUMFROM",    "ACCOUNTID", "PLAN",          "DEBTSTATE",
                                   "ISCOMMISSION"};
        const int n = m.rowCount();
        ExpectReadRecordsAsAsked(source, kJournalDataSet, names, std::min(140, n - 1),
                                 {n - 1, std::min(3, n - 1), std::min(260, n - 1)}, what);
        // What the get-value event answers apart from the record stays its own.
        const std::unique_ptr<TReportRecords> reader = source.DataSets.at(kJournalDataSet).Records();
        for (const char *name : {"Period", "Account", "Article", "CURRDESC", "INCOME", "Nobody", "operdate"})
            EXPECT_EQ(reader->Column(QLatin1String(name)), -1) << name;
    }

    QString folder;
    qint64 bank = 0, article = 0;
    std::vector<qint64> ids;
};

} // namespace

TEST_P(JournalExportRows, EveryOrderAndFilterGivesThePlainDocument)
{
    Open(1, 1);
    for (const ListCase &c : ListCases()) {
        ShowCase(c);
        ExpectPlainDocument(c.what);
    }
}

TEST_P(JournalExportRows, RowsWrittenChangedOrDeletedSinceTheListWasReadGiveThePlainDocument)
{
    Open(1, 1);
    for (const char *field : {"OPERDATE", "SUMTO"}) {
        Show(-1, field, "ASC");
        TJournalModel &m = *form->JournalModel();
        ASSERT_TRUE(m.CompleteOrder());
        ChangeRowsOfTheList(m);
        ExpectPlainDocument(field);
        const QByteArray written = ReadBytes(QDir(folder).filePath(QStringLiteral("operlist.xls")));
        EXPECT_EQ(written.count("<tr>"), m.rowCount() + 1) << field;
    }
}

// The printout reads its records through its data set's reader: in a walk
// of the pages from one statement where an index gives the grid's order, by
// key otherwise; every order and filter gives the values the data set and
// the get-value event give record by record.
TEST_P(JournalExportRows, PrintoutRecordsReadInOrderAreTheRecordsByKey)
{
    Open(1, 1);
    for (const ListCase &c : ListCases()) {
        ShowCase(c);
        ExpectPrintedRecordsAsByRecord(c.what);
    }
}

// Rows deleted, moved, changed in place or written after the list was read:
// the printout's walk still gives the grid's rows, each as read by key.
TEST_P(JournalExportRows, PrintoutRecordsOfRowsChangedSinceTheListWasReadAreTheRecordsByKey)
{
    Open(1, 1);
    for (const char *field : {"OPERDATE", "SUMTO"}) {
        Show(-1, field, "ASC");
        TJournalModel &m = *form->JournalModel();
        ASSERT_TRUE(m.CompleteOrder());
        // Before those, a row keeps its place with another description.
        Statement(conn(), QStringLiteral("UPDATE OPERATION SET DESCRIPTION=:T WHERE ID=%1").arg(m.IdAt(140)))
            .bindText("T", EncodeStoredText(QStringLiteral("  changed in place")))
            .exec();
        ChangeRowsOfTheList(m);
        ExpectPrintedRecordsAsByRecord(field);
    }
}

// Reference tables far larger than the list walked: a walk of a few
// hundred rows joins their names to its rows instead of reading them whole,
// and still reads the small ones whole, so one statement mixes names and
// keys; the export and the printout give the grid's names either way, a
// key without its row naming nothing.
TEST_P(JournalExportRows, NamesOfReferenceTablesFarLargerThanTheListAreTheGridsNames)
{
    Open(1, 1);
    {
        Transaction tr(conn());
        for (const char *table : {"ARTICLE", "CONTRAGENT"}) {
            Statement st(conn(), QStringLiteral("INSERT INTO %1 (DESCRIPTION, OUSERID, EDITOUSERID) VALUES (:D, 1, 1)")
                                     .arg(QLatin1String(table)));
            for (int i = 0; i < 1500; ++i)
                st.bindText("D", QStringLiteral("%1 %2").arg(QLatin1String(table)).arg(i)).exec();
        }
        Statement(conn(), QStringLiteral("UPDATE OPERATION SET ARTICLEID=999999 WHERE ID - 7 * (ID / 7) = 2")).exec();
        tr.commit();
    }
    // Orders an index gives: the walks that read by one statement.
    for (const size_t which : {size_t(0), size_t(7), size_t(8)}) {
        const ListCase &c = ListCases()[which];
        ShowCase(c);
        ExpectPlainDocument(c.what);
        ExpectPrintedRecordsAsByRecord(c.what);
    }
}

// The walk's statement stays open while the progress window turns, and a
// booking meanwhile may end its read: the rest is read by key, and the walk
// still gives every row of the grid.
TEST_P(JournalExportRows, AWalkWhoseStatementFailsGoesOnByKey)
{
    Open(1, 1);
    // A change of the schema rolled back ends the reads pending beside it.
    const auto breakPendingReads = [this] {
        Transaction tr(conn());
        Statement(conn(), QStringLiteral("CREATE TABLE WALKBREAK (A INTEGER)")).exec();
    };
    {
        TRowReader pending(conn(), TSqlText{QStringLiteral("SELECT ID FROM OPERATION ORDER BY ID"), {}});
        ASSERT_TRUE(pending.Next());
        breakPendingReads();
        EXPECT_THROW(
            {
                while (pending.Next()) {
                }
            },
            DbError)
            << "the read goes on: the walk below would not fall back";
    }
    Show(-1, "OPERDATE", "ASC");
    TJournalModel &m = *form->JournalModel();
    ASSERT_TRUE(m.CompleteOrder());
    TJournalRowWalk walk(m);
    for (int r = 0; r < m.rowCount(); ++r) {
        ASSERT_TRUE(walk.Next()) << r;
        if (r == 100)
            breakPendingReads();
        const TJournalModel::Row &row = walk.Fields();
        ASSERT_EQ(row.ID, m.IdAt(r)) << r;
        EXPECT_EQ(row.SumFrom, m.SumFrom(r)) << r;
        const std::string_view text = walk.Text(row.Description);
        EXPECT_EQ(QString::fromUtf8(text.data(), qsizetype(text.size())), m.StoredDescription(r)) << r;
        const std::string_view article = walk.Name(row.Names[TJournalModel::sArticle]);
        EXPECT_EQ(QString::fromUtf8(article.data(), qsizetype(article.size())),
                  m.Name(r, QStringLiteral("ARTICLEDESC")))
            << r;
    }
    EXPECT_FALSE(walk.Next());
}

// A journal whose table the desktop's page cache no longer holds is walked
// in one pass over the table sorted after, instead of through the index of
// its order: the rows come in the grid's order all the same, ties (many
// rows on one day, on one kind) by key in the order's direction, so the
// walk's statement gives every row in its place and nothing is read by key.
TEST_P(JournalExportRows, AWholeJournalWalkedPastThePageCacheComesInTheGridsOrder)
{
    Open(1, 1);
    Statement(conn(), QStringLiteral("UPDATE OPERATION SET OPERDATE=:D WHERE ID - 3 * (ID / 3) = 1"))
        .bindDate("D", QDate(2025, 5, 5))
        .exec();
    const PageCacheOff cacheOff;
    for (const auto &[field, order] : {std::pair{"OPERDATE", "ASC"}, std::pair{"OPERDATE", "DESC"},
                                       std::pair{"OPERTYPE", "ASC"}, std::pair{"OPERTYPE", "DESC"}}) {
        const std::string what = std::string(field) + ' ' + order;
        TJournalModel m;
        m.Load(conn(), TJournalFilter(), -1, QLatin1String(field), QLatin1String(order));
        ASSERT_EQ(m.rowCount(), kRows) << what;
        // The server walks the days' index alone (its plan), and sorts the
        // kinds in memory.
        const std::optional<TSqlText> q =
            JournalRowsInOrder(conn().dialect(), TJournalFilter(), -1, QLatin1String(field),
                               QLatin1String(order) == QLatin1String("ASC"), [] { return IndexesForWholeJournal(conn()); });
        ASSERT_TRUE(q || server()) << what;
        if (!server()) {
            const QString plan = PlanOf(q->Sql);
            EXPECT_TRUE(plan.contains(QLatin1String("TEMP B-TREE FOR ORDER BY")) &&
                        !plan.contains(QLatin1String("OPERATION USING")))
                << what << ": " << plan.toStdString();
        }
        struct Walked {
            qint32 ID, Date;
            double SumTo;
            QString Description, Article;
        };
        std::vector<Walked> walked;
        const qint64 before = StatementsExecuted();
        {
            TJournalRowWalk walk(m);
            while (walk.Next()) {
                const TJournalModel::Row &r = walk.Fields();
                const std::string_view d = walk.Text(r.Description), a = walk.Name(r.Names[TJournalModel::sArticle]);
                walked.push_back({r.ID, r.OperDate, r.SumTo, QString::fromUtf8(d.data(), qsizetype(d.size())),
                                  QString::fromUtf8(a.data(), qsizetype(a.size()))});
            }
        }
        if (q) {
            // The test's statement, the walk's and a read of each table its names are the rows of.
            std::set<std::string> tables;
            for (const TJournalNameColumn &n : JournalNameColumns())
                tables.insert(n.Table);
            EXPECT_LE(StatementsExecuted() - before, qint64(2 + tables.size()))
                << what << ": rows were read by key, one came out of its place";
        }
        ASSERT_EQ(int(walked.size()), kRows) << what;
        for (int r = 0; r < kRows; ++r) {
            ASSERT_EQ(walked[size_t(r)].ID, m.IdAt(r)) << what << " row " << r;
            EXPECT_EQ(walked[size_t(r)].Date, m.OperDate(r).toJulianDay()) << what << " row " << r;
            EXPECT_EQ(walked[size_t(r)].SumTo, m.SumTo(r)) << what << " row " << r;
            EXPECT_EQ(walked[size_t(r)].Description, m.StoredDescription(r)) << what << " row " << r;
            EXPECT_EQ(walked[size_t(r)].Article, m.Name(r, QStringLiteral("ARTICLEDESC"))) << what << " row " << r;
        }
    }
}

TOBRIX_BOTH_KINDS(JournalExportRows);
