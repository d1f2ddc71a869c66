// The exchange file of a varied fixture, byte for byte, against the file
// kept beside this test: a faster export must write the same bytes, on
// either kind. And the rows the import of that file stores, column by
// column, against the rows kept for each kind: a faster import must store
// the same rows. Set TOBRIX_WRITE_REFERENCE=1 to write the kept files anew
// after a deliberate change of the format or of what is stored.
#include "checklist.h"
#include "dateedit.h"
#include "dbwatch.h"
#include "dmunit.h"
#include "encoding.h"
#include "fakeui.h"
#include "frmexport.h"
#include "mainpage.h"
#include "login.h"
#include "programsettings.h"
#include "programstate.h"
#include "statement.h"
#include "testdb.h"
#include "textutil.h"
#include "xmlexchange.h"
#include "xmltestutil.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSet>
#include <gtest/gtest.h>

namespace {

const QString kReference = QStringLiteral(TOBRIX_SOURCE_DIR "/tests/exchange/xmlexport_reference.xml");

QString KeptRowsFile(bool server)
{
    return QStringLiteral(TOBRIX_SOURCE_DIR "/tests/exchange/data/import-rows-%1.txt")
        .arg(server ? QStringLiteral("server") : QStringLiteral("desktop"));
}

// A stored value as text, alike on every run: a stamp of today (a
// commission row's, a created name's) as "<today>".
QString ValueText(const QString &column, const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (column == QLatin1String("EDITDATE") && v.toString().startsWith(DateText(QDate::currentDate())))
        return QStringLiteral("<today>");
    switch (v.metaType().id()) {
    case QMetaType::QByteArray:
        return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex());
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    default:
        return v.toString();
    }
}

// Every row of the tables an import writes, every column as the database
// gives it back, in the order of the keys.
QStringList StoredRows()
{
    QStringList lines;
    for (const char *table : {"OPERATION", "ACCOUNT", "ARTICLE", "PROJECT", "CONTRAGENT", "OCURRENCY", "OUSER"}) {
        // The administrator's row is each fresh database's own (its server
        // account's name is made for it), not the import's.
        Statement st(conn(), QStringLiteral("SELECT * FROM %1 WHERE ID <> :ADMIN ORDER BY ID").arg(QLatin1String(table)));
        st.bindInt("ADMIN", QLatin1String(table) == QLatin1String("OUSER") ? 1 : -1);
        st.exec();
        while (st.next()) {
            QStringList cells{QLatin1String(table)};
            const QStringList &columns = st.columnNames();
            for (int i = 0; i < columns.size(); ++i) {
                const QString column = columns[i].toUpper();
                cells << column + u'=' + ValueText(column, st.value(i));
            }
            lines << cells.join(u'|');
        }
    }
    return lines;
}

QVariant None()
{
    return QVariant(QMetaType(QMetaType::Int));
}

// Every value form of the file: Cyrillic and escaped names, removed
// references, a created user's login, currencies with their current rates,
// both sides of a transfer between currencies, commission settings, debt
// columns, small rates, planned rows; and rows that are not written
// (incoming leg, commission row, a day outside the period).
void BuildFixture()
{
    state().CurrentUserID = 1;
    const qint64 cash = Insert("ACCOUNT", {{"DESCRIPTION", "Касса №2"}});
    const qint64 odd = Insert("ACCOUNT", {{"DESCRIPTION", "Счет \"USD\" & <co>"}});
    const qint64 eur = Insert("OCURRENCY", {{"DESCRIPTION", "EUR"}, {"RATE", 95.5}, {"CURRUNIT", "евро"}});
    const qint64 jpy = Insert("OCURRENCY", {{"DESCRIPTION", "JPY"}, {"RATE", 0.6125}, {"CURRUNIT", "RUB/100 JPY"}});
    const qint64 article = Insert("ARTICLE", {{"DESCRIPTION", "Зарплата & \"бонус\""}});
    const qint64 project = Insert("PROJECT", {{"DESCRIPTION", "Проект\tA"}});
    const qint64 contragent =
        Insert("CONTRAGENT", {{"DESCRIPTION", "ООО «Ромашка»"}, {"ISGROUP", 0}, {"PARENTID", 0}});
    QByteArray login = "buh";
    ShiftScramble(login, programSettings().credentialKey, true);
    const qint64 buh = Insert("OUSER", {{"DESCRIPTION", "Бухгалтер"}, {"LOGIN", login}, {"PWD", QByteArray("x")}});

    const QDate d(2026, 3, 5);
    auto op = [&](QVariantMap m) {
        for (const auto &[k, v] : {std::pair<QString, QVariant>{"ISCOMMISSION", 0}, {"PLAN", 0},
                                   {"OUSERID", 1}, {"EDITOUSERID", 1}, {"ARTICLEID", 1}, {"PROJECTID", 1},
                                   {"CONTRAGENTID", 1}, {"EDITDATE", "05.03.2026 10:00:00"}})
            if (!m.contains(k))
                m.insert(k, v);
        return Insert("OPERATION", m);
    };
    const qint64 income = op({{"OPERTYPE", 1}, {"OPERDATE", d}, {"ACCOUNTID", 1}, {"ARTICLEID", article},
                              {"PROJECTID", project}, {"CONTRAGENTID", contragent}, {"CURRTOID", eur},
                              {"SUMTO", 1500.0}, {"SUMFROM", 0.0}, {"RATETO", 90.25}, {"OUSERID", buh},
                              {"OPERNUMBER", "A-1"}, {"COMMISSION", 1.5}, {"COMMISSIONSUM", 22.5}, {"ISSIGN", 0},
                              {"DESCRIPTION", EncodeStoredText(" Премия \"Q1\" ")}});
    op({{"OPERTYPE", 2}, {"OPERDATE", d}, {"ACCOUNTID", 1}, {"ISCOMMISSION", 1}, {"OPERID", income},
        {"CURRTOID", eur}, {"SUMTO", 22.5}, {"RATETO", 90.25}, {"DESCRIPTION", EncodeStoredText("Комиссия")}});
    op({{"OPERTYPE", 2}, {"OPERDATE", d.addDays(1)}, {"ACCOUNTID", cash}, {"CURRFROMID", 1}, {"SUMFROM", 27.3},
        {"SUMTO", 0.0}, {"RATEFROM", 1.0}, {"PLAN", 1}, {"ISSIGN", 1}, {"COMMISSION", 0.0125},
        {"COMMISSIONSUM", 0.0}, {"EDITOUSERID", buh}, {"OPERNUMBER", ""},
        {"DESCRIPTION", EncodeStoredText("строка1\nстрока2\t<x> & 'y'")}});
    op({{"OPERTYPE", 3}, {"OPERDATE", d.addDays(2)}, {"ACCOUNTID", odd}, {"CURRFROMID", 1}, {"SUMFROM", 9000.0},
        {"RATEFROM", 1.0}, {"CURRTOID", eur}, {"SUMTO", 95.0}, {"RATETO", 94.7368}, {"COMMISSIONTO", 0.5},
        {"COMMISSIONSUMTO", 0.48}, {"ISSIGNTO", 1}, {"COMMISSION", 1.0}, {"COMMISSIONSUM", 90.0}, {"ISSIGN", 0},
        {"DESCRIPTION", EncodeStoredText("Обмен")}});
    const qint64 out = op({{"OPERTYPE", 4}, {"OPERDATE", d.addDays(3)}, {"ACCOUNTID", 1}, {"TACCOUNTID", cash},
                           {"CURRFROMID", jpy}, {"SUMFROM", 10000.0}, {"RATEFROM", 0.6125}, {"SUMTO", 0.0},
                           {"COMMISSIONSUMTO", 1.8}, {"COMMISSIONTO", 2.0}, {"ISSIGNTO", 0},
                           {"DESCRIPTION", EncodeStoredText("Перевод в евро")}});
    const qint64 in = op({{"OPERTYPE", 5}, {"OPERDATE", d.addDays(3)}, {"ACCOUNTID", cash}, {"TACCOUNTID", 1},
                          {"OPERID", out}, {"CURRTOID", eur}, {"SUMTO", 64.13}, {"RATETO", 95.5}, {"SUMFROM", 0.0},
                          {"COMMISSIONSUMTO", 1.8}, {"COMMISSIONTO", 2.0}, {"ISSIGNTO", 0},
                          {"DESCRIPTION", EncodeStoredText("Перевод в евро")}});
    Statement link(conn(), QStringLiteral("UPDATE OPERATION SET OPERID = :O WHERE ID = :ID"));
    link.bindInt("O", in).bindInt("ID", out).exec();
    // Removed article and users; debt columns; a rate in the exponent form.
    op({{"OPERTYPE", 1}, {"OPERDATE", QDate(2026, 3, 31)}, {"ACCOUNTID", cash}, {"ARTICLEID", 999},
        {"OUSERID", 999}, {"EDITOUSERID", 998}, {"CURRTOID", 2}, {"SUMTO", 0.01}, {"RATETO", 0.00001},
        {"DATETO", QDate(2026, 6, 30)}, {"RETURNDATE", QDate(2026, 7, 1)}, {"PERCENTDEBT", 12.5},
        {"INPERIOD", 3}, {"FINESUM", 0.5}, {"PAYSUM", 100.25}, {"DEBTSTATE", 1}, {"ISDEBT", 0},
        {"PLAN", None()}, {"EDITDATE", None()}, {"OPERNUMBER", "№ 7/2"}, {"DESCRIPTION", None()}});
    op({{"OPERTYPE", 1}, {"OPERDATE", QDate(2026, 4, 1)}, {"ACCOUNTID", 1}, {"CURRTOID", 1}, {"SUMTO", 5.0}});
}

} // namespace

class XmlReference : public BothKinds {};

TEST_P(XmlReference, VariedFixtureWritesTheKeptFile)
{
    BuildFixture();
    const QDate from(2026, 3, 1), to(2026, 3, 31);
    QSet<qint64> ids;
    for (const auto &item : ExportCandidates(from, to, -1))
        ids.insert(item.ID);
    const QByteArray bytes = ExportFile(from, to, -1, ids);

    if (qEnvironmentVariable("TOBRIX_WRITE_REFERENCE") == QLatin1String("1") && !server()) {
        QFile out(kReference);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QFile f(kReference);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << kReference.toStdString();
    const QByteArray kept = f.readAll();
    EXPECT_EQ(bytes.count("<RECORD"), 5);
    EXPECT_EQ(bytes, kept) << bytes.toStdString();
    if (!server()) {
        // A journal the desktop connection's page cache cannot hold is read
        // in one pass and sorted, not walked through the date index: the
        // same bytes.
        const QByteArray scanned = [&] {
            const PageCacheOff cacheOff;
            return ExportFile(from, to, -1, ids);
        }();
        EXPECT_EQ(scanned, kept);
    }

    // The window's file, written a record at a time, holds the same bytes.
    const QString path = WriteExchangeFile(TestTempDir(), from, to, -1, ChosenIds(ids), QDate(2026, 12, 13));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/export13.12.2026.xml")));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), kept);
}

// The window hands its ticks to the export as the rows that differ from
// "Check all" or from none: the file holds the same bytes as one written
// from the ticked rows' own keys, for one account or all, and an operation
// booked after the list was read is not among "all".
TEST_P(XmlReference, TheWindowsTicksWriteTheFileOfTheirKeys)
{
    BuildFixture();
    FakeUi fake;
    const QDate from(2026, 3, 1), to(2026, 3, 31);
    const QString folder = QDir(TestTempDir()).filePath(QStringLiteral("window"));
    ASSERT_TRUE(QDir().mkpath(folder));
    auto written = [&] {
        QFile f(ExchangeFileName(folder, QDate::currentDate()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    TExportForm w;
    w.edtDateFrom->setText(DateText(from));
    w.edtDateTo->setText(DateText(to));
    w.edtPath->setText(folder);
    QAbstractItemModel *list = w.CheckListBoxOperations->Rows();
    struct Case {
        const char *what;
        qint64 account;
        bool all;
        std::vector<int> changed; // rows ticked, or unticked after "Check all"
    };
    const Case cases[] = {
        {"one ticked", -1, false, {2}},
        {"a few ticked", -1, false, {0, 3, 4}},
        {"all but one", -1, true, {1}},
        {"all but a few", -1, true, {0, 2, 4}},
        {"all", -1, true, {}},
        {"one account, all but one", 1, true, {0}},
        {"one account, one ticked", 1, false, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        w.FillAccounts(c.account);
        w.FillOperations();
        ASSERT_GT(w.OperationCount(), 1);
        c.all ? w.btnCheckAllClick() : w.btnUnCheckAllClick();
        for (const int row : c.changed)
            ASSERT_TRUE(list->setData(list->index(row, 0), c.all ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole));
        QSet<qint64> keys;
        for (const qint64 id : TickedItemIds(*list))
            keys.insert(id);
        ASSERT_EQ(keys.size(), c.all ? w.OperationCount() - qsizetype(c.changed.size()) : qsizetype(c.changed.size()));
        w.btnExportClick();
        ASSERT_EQ(fake.messages.last(), QStringLiteral("Экспорт операций успешно завершен !!!"));
        const QByteArray file = written();
        EXPECT_EQ(file.count("<RECORD"), keys.size());
        EXPECT_EQ(file, ExportFile(from, to, c.account, keys));
    }

    QFile f(kReference);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << kReference.toStdString();
    const QByteArray kept = f.readAll();
    w.FillAccounts(-1);
    w.FillOperations();
    w.btnCheckAllClick();
    Insert("OPERATION", {{"OPERTYPE", 1}, {"OPERDATE", QDate(2026, 3, 20)}, {"ACCOUNTID", 1}, {"ISCOMMISSION", 0},
                         {"CURRTOID", 1}, {"SUMTO", 7.0}, {"PLAN", 0}, {"OUSERID", 1}, {"EDITOUSERID", 1},
                         {"DESCRIPTION", EncodeStoredText("Позже")}});
    w.btnExportClick();
    EXPECT_EQ(written(), kept);
}

TEST_P(XmlReference, ImportOfTheKeptFileStoresTheKeptRows)
{
    state().CurrentUserID = 1;
    QFile f(kReference);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << kReference.toStdString();
    const QByteArray file = f.readAll();
    // Names created by the first import, found by the second.
    const int written = ImportExchangeDocument(file);
    EXPECT_GT(written, 5); // the five records with their legs and commission rows
    EXPECT_EQ(ImportExchangeDocument(file), written);
    const QStringList rows = StoredRows();

    const QString keptPath = KeptRowsFile(server());
    if (qEnvironmentVariable("TOBRIX_WRITE_REFERENCE") == QLatin1String("1")) {
        QFile out(keptPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write((rows.join(u'\n') + u'\n').toUtf8());
    }
    QFile keptFile(keptPath);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly)) << keptPath.toStdString();
    const QStringList kept = QString::fromUtf8(keptFile.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), kept.size()) << rows.join(u'\n').toStdString();
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].toStdString(), kept[i].toStdString());
}

TOBRIX_BOTH_KINDS(XmlReference);
