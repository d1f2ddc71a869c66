#include "upgrade.h"
#include "dberror.h"
#include "dmunit.h"
#include "encoding.h"
#include "remaindermoves.h"
#include "rights.h"
#include "scriptrunner.h"
#include "statement.h"
#include "storedtable.h"
#include "textutil.h"
#include "transaction.h"
#include "uiseam.h"

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <optional>
#include <vector>

const char *const kUpgradeDoneFullMessage = "Обновление базы данных успешно завершено !!!! !!!!";
const char *const kUpgradeDoneMessage = "Обновление базы данных успешно завершено !!!";

QString NewerDatabaseMessage(const QString &file, int version, int knownVersion)
{
    return QStringLiteral("База данных %1 создана более новой версией программы: её версия %2, "
                          "а эта программа знает версию %3. Файл не изменён, программа закрывается.\n\n"
                          "The database %1 was made by a newer release of the program: its version is %2, "
                          "this program knows version %3. The file was not changed; the program ends.")
        .arg(file)
        .arg(version)
        .arg(knownVersion);
}

namespace {

// A batch: the lines of one text and the values of its parameters.
struct Batch {
    QStringList lines;
    QVariantMap params;

    Batch &operator<<(const QString &line)
    {
        lines << line;
        return *this;
    }
    Batch &operator<<(const Batch &other)
    {
        lines << other.lines;
        for (auto it = other.params.cbegin(); it != other.params.cend(); ++it)
            params.insert(it.key(), it.value());
        return *this;
    }
    Batch &param(const QString &name, const QVariant &value)
    {
        params.insert(name, value);
        return *this;
    }
};

void run(const Batch &b)
{
    // Inside the path's transaction: the runner's own guard nests into it.
    RunSqlScript(conn(), b.lines.join(u'\n'), b.params);
}

const QString kVersionTo8 = QStringLiteral("UPDATE VERSION SET INFO=8;");
const QString kVersionTo7 = QStringLiteral("UPDATE VERSION SET INFO=7;");
const QString kVersionTo6 = QStringLiteral("UPDATE VERSION SET INFO=6;");

// Step A: the version table and the debt columns.
Batch stepA()
{
    Batch b;
    b << "CREATE TABLE version (info integer);"
      << "INSERT INTO version (info) VALUES (7);"
      << "ALTER TABLE operation ADD isdebt integer;"
      << "ALTER TABLE operation ADD dateto date;"
      << "ALTER TABLE operation ADD returndate date;"
      << "ALTER TABLE report ADD operdebtfromflag integer;"
      << "ALTER TABLE report ADD operdebttoflag integer;"
      << "ALTER TABLE operation ADD percentdebt float(15,2);"
      << "ALTER TABLE operation ADD finesum float(15,2);"
      << "ALTER TABLE operation ADD inperiod integer;"
      << "ALTER TABLE operation ADD debtstate integer;"
      << "ALTER TABLE operation ADD paysum float(15,2);";
    return b;
}

// Step B: the languages.
Batch stepB()
{
    Batch b;
    b << "CREATE TABLE olanguage (id integer NOT NULL PRIMARY KEY,"
      << "description varchar(255), ismain integer);"
      << "INSERT INTO olanguage (id, description, ismain) VALUES (1, :DESCRIPTION1, 1);"
      << "INSERT INTO olanguage (id, description, ismain) VALUES (2, :DESCRIPTION2, 0);";
    b.param("DESCRIPTION1", QStringLiteral("Русский")).param("DESCRIPTION2", QStringLiteral("English"));
    return b;
}

// Step C: the saved filters of the two debt pages.
Batch stepC()
{
    static const char *const columns[] = {"description,", "interval,", "datefrom,", "dateto,",
                                          "isdescription,", "operdesc,", "isarticle,", "articleid,",
                                          "isproject,", "projectid,", "iscontragent,", "contragentid,",
                                          "isaccount,"};
    Batch b;
    b << "CREATE TABLE debt (id integer NOT NULL PRIMARY KEY,"
      << "description varchar(255)," << "interval integer," << "datefrom date," << "dateto date,"
      << "isdescription integer," << "operdesc varchar(255)," << "isarticle integer,"
      << "articleid integer," << "isproject integer," << "projectid integer,"
      << "iscontragent integer," << "contragentid integer," << "isaccount integer,"
      << "accountid integer);";
    for (int row = 1; row <= 2; ++row) {
        b << "INSERT INTO debt (id,";
        for (const char *c : columns)
            b << QString::fromLatin1(c);
        b << QStringLiteral("accountid) VALUES (%1,").arg(row);
        for (int i = 0; i < 13; ++i)
            b << "0,";
        b << "0);";
    }
    return b;
}

// Step D, first half: the old registry rows of the debt pages and their rights.
Batch stepDDeletes()
{
    Batch b;
    auto form = [&](int id) {
        b << QStringLiteral("DELETE FROM FORM WHERE FORM.ID=%1;").arg(id)
          << QStringLiteral("DELETE FROM FORMRIGHT WHERE FORMRIGHT.FORMID=%1;").arg(id);
    };
    auto action = [&](int id) {
        b << QStringLiteral("DELETE FROM ACTION WHERE ACTION.ID=%1;").arg(id)
          << QStringLiteral("DELETE FROM ACTIONRIGHT WHERE ACTIONRIGHT.ACTIONID=%1;").arg(id);
    };
    form(16);
    action(50);
    form(15);
    action(47);
    action(48);
    action(49);
    return b;
}

// Step D, second half: forms 17 and 18 with their actions 51 to 64.
Batch stepDInserts()
{
    Batch b;
    b << "INSERT INTO FORM (id, formname, description) VALUES (17, :DESCRIPTION3, :DESCRIPTION4);"
      << "INSERT INTO FORM (id, formname, description) VALUES (18, :DESCRIPTION5, :DESCRIPTION6);";
    b.param("DESCRIPTION3", QStringLiteral("MainForm2")).param("DESCRIPTION4", QStringLiteral("Нам должны"));
    b.param("DESCRIPTION5", QStringLiteral("MainForm3")).param("DESCRIPTION6", QStringLiteral("Мы должны"));
    static const char *const names[] = {"Add", "Edit", "Delete", "Liquidate", "PartialLiquidate", "Total", "Select"};
    static const char *const captions[] = {"Новый долг", "Исправить", "Удалить", "Погасить",
                                           "Частично", "Итого", "Выборка"};
    int id = 51;
    int p = 7;
    for (int form : {17, 18}) {
        for (int i = 0; i < 7; ++i, ++id, p += 2) {
            b << QStringLiteral("INSERT INTO ACTION (id, actionname, description, formid) VALUES "
                                "(%1, :DESCRIPTION%2, :DESCRIPTION%3, %4);")
                     .arg(id)
                     .arg(p)
                     .arg(p + 1)
                     .arg(form);
            b.param(QStringLiteral("DESCRIPTION%1").arg(p), QString::fromLatin1(names[i]));
            b.param(QStringLiteral("DESCRIPTION%1").arg(p + 1), QString::fromUtf8(captions[i]));
        }
    }
    return b;
}

// Step E: the journal filter table, the transfer account, the journal's export right.
Batch stepE()
{
    Batch b;
    b << "CREATE TABLE ouserparam (ouserid integer," << "accountid integer," << "isinterval integer,"
      << "datefrom date," << "dateto date," << "isdescription integer," << "operdesc varchar(255),"
      << "isarticle integer," << "articleid integer," << "isproject integer," << "projectid integer,"
      << "iscontragent integer," << "contragentid integer," << "iscurrency integer,"
      << "currencyid integer);"
      << "ALTER TABLE operation ADD taccountid integer;"
      << "INSERT INTO ACTION (id, actionname, description, formid) VALUES (65, :DESCRIPTION65, :DESCRIPTION67, 13);";
    b.param("DESCRIPTION65", QStringLiteral("Export")).param("DESCRIPTION67", QStringLiteral("Экспорт"));
    return b;
}

// Step F, item 1: notes, contragent groups, the commission percent.
Batch stepFColumns()
{
    Batch b;
    b << "ALTER TABLE contragent ADD note varchar(2048);"
      << "ALTER TABLE contragent ADD parentid integer;"
      << "ALTER TABLE contragent ADD isgroup integer;"
      << "ALTER TABLE project ADD note varchar(2048);"
      << "ALTER TABLE project ADD commission float(15,2);"
      << "ALTER TABLE article ADD note varchar(2048);"
      << "ALTER TABLE account ADD note varchar(2048);"
      << "ALTER TABLE operation ADD commission float(15,2);";
    return b;
}

// Step F, items 2 to 4, each a batch of its own: the root group and the
// existing contragents moved into it.
void runStepFRest()
{
    Batch root;
    root << "INSERT INTO CONTRAGENT (ID, DESCRIPTION, OUSERID, EDITOUSERID, EDITDATE, PARENTID, ISGROUP)"
         << "VALUES (0, :DESCRIPTION, 1, 1, :EDITDATE, -1, 1)";
    root.param("DESCRIPTION", QStringLiteral("Контрагенты")).param("EDITDATE", EditDateNow());
    run(root);
    run(Batch() << "UPDATE CONTRAGENT SET PARENTID=0 WHERE ID>0");
    run(Batch() << "UPDATE CONTRAGENT SET ISGROUP=0 WHERE ID>0");
}

// Step G, item 1: filter kinds, document numbers, commission flags.
Batch stepGColumns()
{
    Batch b;
    b << "ALTER TABLE ouserparam ADD isopertype integer;"
      << "ALTER TABLE ouserparam ADD opertype integer;"
      << "ALTER TABLE ouserparam ADD isoperkind integer;"
      << "ALTER TABLE ouserparam ADD operkind integer;"
      << "ALTER TABLE operation ADD opernumber varchar(25);"
      << "ALTER TABLE operation ADD issign integer;"
      << "ALTER TABLE operation ADD iscommission integer;";
    return b;
}

// Step G, item 2: the new columns of the existing rows.
Batch stepGFill()
{
    Batch b;
    b << "UPDATE ouserparam SET isopertype=0;"
      << "UPDATE ouserparam SET opertype=0;"
      << "UPDATE ouserparam SET isoperkind=0;"
      << "UPDATE ouserparam SET operkind=0;"
      << "UPDATE operation SET issign=0;"
      << "UPDATE operation SET iscommission=0;";
    return b;
}

// Step H: the two-sided commission and the debt pages' print and export rights.
void runStepH()
{
    run(Batch() << "ALTER TABLE operation ADD commissionsum float(15,2);"
                << "ALTER TABLE operation ADD commissionsumto float(15,2);"
                << "ALTER TABLE operation ADD commissionto float(15,2);"
                << "ALTER TABLE operation ADD issignto integer;");
    for (const char *form : {"MainForm2", "MainForm3"}) {
        // A failed lookup must fail the path, not insert rows under form 0.
        const int formId = FindFormIDByName(QString::fromLatin1(form));
        for (const auto &[name, caption] : {std::pair{"Print", "Печать"}, std::pair{"Export", "Экспорт"}}) {
            Batch b;
            b << "INSERT INTO ACTION (actionname, description, formid) VALUES (:DESCRIPTION1, :DESCRIPTION2, :FORMID);";
            b.param("DESCRIPTION1", QString::fromLatin1(name))
                .param("DESCRIPTION2", QString::fromUtf8(caption))
                .param("FORMID", formId);
            run(b);
        }
    }
}

// Step I: operation descriptions move from the credential scramble to the
// stored-text encoding.
void runStepI()
{
    // The old form is arbitrary bytes; read them as bytes, whatever storage
    // class the old program gave them, so nothing is lost to a text decoder.
    std::vector<std::pair<qint64, QByteArray>> rows;
    {
        Statement st(conn(),
                     QStringLiteral("SELECT ID, CAST(DESCRIPTION AS BLOB) AS DESCRIPTION FROM OPERATION ORDER BY ID"));
        st.exec();
        while (st.next()) {
            if (st.isNull("DESCRIPTION"))
                continue; // nothing to convert; readers take NULL as empty
            rows.emplace_back(st.toInt("ID"), st.toBytes("DESCRIPTION"));
        }
    }
    for (const auto &[id, bytes] : rows)
        StoredRow(OperationTable()).setText("DESCRIPTION", StoredTextOfOldDescription(bytes)).update(id);
}

void runFGHIRest()
{
    runStepFRest();
    run(stepGColumns());
    run(stepGFill());
    runStepH();
    runStepI();
}

// Indexes on the names that the exchange import looks up. Not tied to a
// version: every database the upgrade knows gets them at start-up, and a
// database that has them is not changed.
Batch nameIndexes()
{
    Batch b;
    for (const char *table : {"ACCOUNT", "ARTICLE", "PROJECT", "CONTRAGENT", "OUSER", "OCURRENCY"})
        b << QStringLiteral("CREATE INDEX IF NOT EXISTS IX_%1_DESCRIPTION ON %1 (DESCRIPTION);")
                 .arg(QLatin1String(table));
    return b;
}

// Rows whose OPERDATE is not in the form the program stores: the start-up
// rewrite finds them through this index at once, however long the journal.
// SQLite uses a partial index only for a condition written exactly as its
// own, so both share this text (and an ORDER BY would send it to a scan).
const QString kOddOperDate =
    QStringLiteral("OPERDATE NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'");

const QString kOddReturnDate = QString(kOddOperDate).replace(QStringLiteral("OPERDATE"), QStringLiteral("RETURNDATE"));

// The return date has its own: without it the check reads every debt row at
// each start, most of the file when the journal is long and not yet cached.
// A database of an earlier release gets both at its next start.
Batch oddDateIndexes()
{
    return Batch() << QStringLiteral("CREATE INDEX IF NOT EXISTS IX_OPERATION_ODDDATE ON OPERATION (OPERDATE) WHERE %1;")
                          .arg(kOddOperDate)
                   << QStringLiteral("CREATE INDEX IF NOT EXISTS IX_OPERATION_ODDRETURN ON OPERATION (RETURNDATE) "
                                     "WHERE %1;")
                          .arg(kOddReturnDate);
}

// A stored text date read as the program's own form: "dd.mm.yyyy", or
// "yyyy-mm-dd" or "dd.mm.yyyy" followed by a time (" hh:mm:ss", "Thh:mm:ss",
// seconds and their fraction optional). An invalid date when it is none.
QDate readTextDate(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(?:(\d{4})-(\d{2})-(\d{2})|(\d{2})\.(\d{2})\.(\d{4}))(?:[ T]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?)?$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {};
    const bool iso = !m.captured(1).isEmpty();
    const QDate d = iso ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())
                        : QDate(m.captured(6).toInt(), m.captured(5).toInt(), m.captured(4).toInt());
    if (!d.isValid())
        return {};
    // A time must be one: "25:61" is no reading of a day.
    constexpr qsizetype kDateChars = 10;
    if (text.size() > kDateChars) {
        const QString time = text.mid(kDateChars + 1);
        if (!QTime::fromString(time.left(8), time.size() >= 8 ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm"))
                 .isValid())
            return {};
    }
    return d;
}

// Dates that other tools or older files stored as text of another form
// become "yyyy-mm-dd", as the program binds every date, and an empty text
// no date: the figures compare OPERDATE and RETURNDATE as text, and another
// form would order before or after every true date, or a day late. Not tied
// to a version, since such rows can arrive at any time. OPERDATE's odd rows
// come through their partial index, RETURNDATE's through the debt rows
// (OPERTYPE), the only ones that have one. A text that is no date the
// program can read is left as it is and returned, row and text, to be named.
QStringList normalizeTextDates()
{
    struct Odd {
        qint64 id;
        QString text;
    };
    const auto oddRows = [](const QString &sql) {
        std::vector<Odd> rows;
        Statement st(conn(), sql);
        st.exec();
        while (st.next())
            rows.push_back({st.toInt("ID"), st.value(1).toString()});
        std::sort(rows.begin(), rows.end(), [](const Odd &a, const Odd &b) { return a.id < b.id; });
        return rows;
    };
    QStringList unreadable;
    for (const auto &[column, sql] :
         {std::pair{QStringLiteral("OPERDATE"),
                    QStringLiteral("SELECT ID, OPERDATE FROM OPERATION WHERE %1").arg(kOddOperDate)},
          std::pair{QStringLiteral("RETURNDATE"),
                    // "+" keeps the planner off the kind's index, which reads every debt.
                    QStringLiteral("SELECT ID, RETURNDATE FROM OPERATION WHERE +OPERTYPE IN (6, 7) AND %1")
                        .arg(kOddReturnDate)}}) {
        for (const Odd &row : oddRows(sql)) {
            if (row.text.isEmpty()) {
                StoredRow(OperationTable()).setNull(column).update(row.id);
                continue;
            }
            const QDate d = readTextDate(row.text);
            if (d.isValid())
                StoredRow(OperationTable()).setDate(column, d).update(row.id);
            else
                unreadable << QStringLiteral("%1 %2: \"%3\"").arg(row.id).arg(column, row.text);
        }
    }
    return unreadable;
}

// The rows whose date stays unread, in both languages: the interface
// language is stored in the very database being opened.
QString unreadableDatesMessage(const QStringList &rows)
{
    constexpr int kShown = 20;
    QStringList shown = rows.mid(0, kShown);
    if (rows.size() > kShown)
        shown << QStringLiteral("… (+%1)").arg(rows.size() - kShown);
    return QStringLiteral("Эти даты операций записаны в форме, которую программа не читает как дату; пока их не "
                          "исправят, отчеты по дням могут учесть такие строки не в тот день (номер строки "
                          "OPERATION, столбец, текст):\n%1\n\n"
                          "These operation dates are stored in a form the program cannot read as a date; until "
                          "they are corrected, figures by day may count these rows on a wrong day (OPERATION row, "
                          "column, text):\n%1")
        .arg(shown.join(u'\n'));
}

// Version 8: the move of a debt remainder carries the remainder's key.
// Moves booked before are linked once, here, where exactly one transfer
// matches (remaindermoves.h).
void runStepJ()
{
    run(Batch() << "ALTER TABLE operation ADD REMAINDERID integer;"
                << "CREATE INDEX IF NOT EXISTS IX_OPERATION_REMAINDERID ON OPERATION (REMAINDERID);");
    LinkRemainderMoves();
    run(Batch() << kVersionTo8);
}

// The version; nullopt when it cannot be read (above all: there is no
// VERSION table).
std::optional<int> readVersion()
{
    try {
        return ReadSchemaVersion();
    } catch (const DbError &) {
        return std::nullopt;
    }
}

} // namespace

int ReadSchemaVersion()
{
    Statement st(conn(), QStringLiteral("SELECT INFO FROM VERSION ORDER BY INFO"));
    st.exec();
    int v = 0;
    while (st.next())
        v = int(st.toInt("INFO"));
    return v;
}

void UpgradeSQLiteDatabase()
{
    if (!dm)
        throw DbError(QStringLiteral("The data module is not created"));
    const std::optional<int> version = readVersion();
    const int v = version.value_or(-1);
    if (version && v > kDesktopSchemaVersion)
        throw DbError(NewerDatabaseMessage(QFileInfo(conn().database()).absoluteFilePath(), v,
                                           kDesktopSchemaVersion));
    if (version && v < 2)
        return; // 0 (empty table) and 1 are left alone

    Transaction tr(conn());
    switch (v) {
    case -1: // no VERSION table: the oldest layout
        run(Batch() << stepA() << stepB() << stepC() << stepDDeletes() << stepDInserts() << stepE());
        run(stepFColumns());
        runFGHIRest();
        break;
    case 2:
        run(Batch() << stepDDeletes() << kVersionTo7 << stepDInserts() << stepE());
        run(stepFColumns());
        runFGHIRest();
        break;
    case 3:
        run(Batch() << stepE() << kVersionTo6);
        run(Batch() << stepFColumns() << kVersionTo7);
        runFGHIRest();
        break;
    case 4:
        run(Batch() << stepFColumns() << kVersionTo7);
        runFGHIRest();
        break;
    case 5:
        run(Batch() << stepGColumns() << kVersionTo7);
        run(stepGFill());
        runStepH();
        runStepI();
        break;
    case 6:
        run(Batch() << kVersionTo7);
        runStepH();
        runStepI();
        break;
    }
    run(nameIndexes());
    run(oddDateIndexes());
    const QStringList unreadable = normalizeTextDates();
    if (v < kDesktopSchemaVersion)
        runStepJ(); // after the dates: a move is matched on its day
    tr.commit();
    if (!unreadable.isEmpty())
        ui().message(nullptr, unreadableDatesMessage(unreadable));
    if (v == kDesktopSchemaVersion)
        return; // current: nothing to tell
    ui().message(nullptr, QString::fromUtf8(v == -1 ? kUpgradeDoneFullMessage : kUpgradeDoneMessage));
}
