// Booking an exchange file: names found or created, operations inserted with
// their transfer legs and the commission rows the bookings write.
#include "xmlexchange.h"

#include "bookingrows.h"
#include "sqlnames.h"
#include "convertbookings.h"
#include "databasefile.h"
#include "debtbookings.h"
#include "dberror.h"
#include "dialect.h"
#include "dmunit.h"
#include "encoding.h"
#include "filewrite.h"
#include "login.h"
#include "numbers.h"
#include "programsettings.h"
#include "programstate.h"
#include "rights.h"
#include "statement.h"
#include "storedtable.h"
#include "textutil.h"
#include "transaction.h"
#include "transferbookings.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Widths of the text columns as their description states them (the server
// kind's), read once; cut here as every other writer cuts, so a file books
// alike on both kinds. A reference book's name has one width in every book.
struct TextWidths {
    int name = ArticleTable().column(QStringLiteral("DESCRIPTION")).length;
    int unit = CurrencyTable().column(QStringLiteral("CURRUNIT")).length;
    int editDate = OperationTable().column(QStringLiteral("EDITDATE")).length;
};

const TextWidths &Widths()
{
    static const TextWidths widths;
    return widths;
}

QString LookupSql(const QString &table)
{
    return QStringLiteral("SELECT ID FROM %1 WHERE DESCRIPTION = :DESCRIPTION ORDER BY ID").arg(CheckedTable(table));
}


// What the import knows of an attribute's name: its slot in a record and
// the OPERATION column of the same name (none for a name that is no
// column). Found once per name rather than at every read of every record:
// the import meets them a million times.
struct Attribute {
    int slot = -1;
    const StoredColumn *column = nullptr;
};

const Attribute &AttributeNamed(const char *name)
{
    static QHash<const char *, Attribute> known;
    auto it = known.find(name);
    if (it == known.end()) {
        const QString text = QString::fromLatin1(name);
        Attribute a;
        a.slot = TExchangeSlots::slotOf(text);
        if (a.slot < 0)
            throw DbError(QStringLiteral("The exchange file has no attribute %1").arg(text));
        if (OperationTable().has(text))
            a.column = &OperationTable().column(text);
        it = known.insert(name, a);
    }
    return *it;
}

// An OPERATION column by its name, found once per name.
const StoredColumn &OperationColumn(const char *name)
{
    static QHash<const char *, const StoredColumn *> known;
    auto it = known.find(name);
    if (it == known.end())
        it = known.insert(name, &OperationTable().column(QString::fromLatin1(name)));
    return **it;
}

// Characters below 128 alone: each stands for its own byte in every code
// page the exchange uses.
bool IsPlainAscii(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Characters with codes up to 32 go at both ends.
QStringView TrimLow(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// A record's value that is refused: the text names the record and the
// attribute, in the interface language.
class RecordError : public DbError {
public:
    using DbError::DbError;
};

struct Why {
    const char *ru, *en;
    QString text() const { return UiText(QString::fromUtf8(ru), QString::fromUtf8(en)); }
};
const Why kNotANumber{"не является числом", "is not a number"};
const Why kGrouped{"записано с разделителем групп разрядов", "is written with a digit group separator"};
const Why kNotMoney{"не помещается в столбец: наибольшее значение, которое он хранит, —",
                    "does not fit its column: the largest value it holds is"};
const Why kNotAnInteger{"не является целым числом", "is not a whole number"};
const Why kNotADate{"не является датой", "is not a date"};
const Why kNotExchanged{"не является видом операции, который переносит обмен",
                        "is not a kind of operation the exchange carries"};
const Why kNoArrivingSide{"пусто, а перевод называет валюту поступления",
                          "is empty, while the transfer names its arriving currency"};
const Why kNoChainStart{"не указывает на долг, записанный в файле раньше",
                        "names no debt written earlier in the file"};
const Why kNoRemainder{"не указывает на остаток долга, записанный в файле раньше",
                       "names no debt remainder written earlier in the file"};
const Why kRemainderMovedTwice{"указывает на остаток долга, перенос которого уже записан в файле раньше",
                               "names a debt remainder whose move is already written earlier in the file"};
const Why kNotCodePage{"содержит знаки, которые нельзя сохранить без искажения (их нет в кодовой странице обмена)",
                       "holds characters that cannot be stored unaltered (the exchange's code page has none of them)"};
const Why kNotText{"не является текстом в кодировке файла (UTF-8): байты, показанные как \\xNN, не образуют букв",
                   "is no text in the file's encoding (UTF-8): the bytes shown as \\xNN make no letters"};

// The bytes as far as they are UTF-8, each byte of a broken sequence as
// "\xNN": the refusal shows where the text breaks.
QString ShownBytes(const QByteArray &bytes)
{
    QString shown;
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = b[i];
        // The length of a sequence led by c (0: c leads none).
        const int len = c < 0x80                 ? 1
                        : c >= 0xC2 && c <= 0xDF ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        bool ok = len > 0 && i + len <= n;
        char32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; ok && k < len; ++k) {
            ok = (b[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        // Overlong forms, surrogate halves and values past U+10FFFF.
        ok = ok && !(len == 3 && cp < 0x800) && !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) &&
             !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            shown += QString::fromUtf8(bytes.constData() + i, len);
            i += len;
        } else {
            shown += QStringLiteral("\\x") + QString::number(c, 16).toUpper().rightJustified(2, u'0');
            ++i;
        }
    }
    return shown;
}

// A number of the writer's form: ASCII digits, one optional leading minus,
// a '.' and an exponent, nothing else (no blank, no group separator, no
// words); nothing for any other text, including an empty one.
std::optional<double> PlainNumber(QStringView text)
{
    const qsizetype n = text.size();
    if (n == 0 || n > 40)
        return std::nullopt;
    char buf[40];
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+'))
            return std::nullopt;
        buf[i] = char(c);
    }
    // from_chars takes no leading '+' and reads "1." and ".5" as the
    // toolkit does not always; those are left to the toolkit.
    if (buf[0] == '+' || buf[0] == '.' || buf[n - 1] == '.' || buf[n - 1] == 'e' || buf[n - 1] == 'E')
        return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(buf, buf + n, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != buf + n || !std::isfinite(v))
        return std::nullopt;
    return v;
}

class RecordReader {
public:
    RecordReader(const TExchangeSlots &rec, int number) : m_rec(rec), m_number(number) {}

    // Never a null text: a missing attribute is stored as an empty text,
    // and a null one would be stored as NULL.
    // A text whose narrowed bytes are no UTF-8 is refused: taken as it
    // is, every broken byte would be stored as U+FFFD and the original lost.
    QString text(const char *name) const
    {
        const QStringView plain = raw(name);
        // Numbers, dates and Latin names narrow to themselves, and are UTF-8.
        if (IsPlainAscii(plain)) {
            const QStringView t = TrimLow(plain);
            return t.isEmpty() ? QStringLiteral("") : t.toString();
        }
        const QByteArray bytes = this->bytes(name);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString t = utf8(bytes);
        if (utf8.hasError())
            fail(name, ShownBytes(bytes), kNotText);
        return t.isNull() ? QStringLiteral("") : t;
    }
    // Whether the attribute is missing or holds blanks alone.
    bool empty(const char *name) const { return TrimLow(raw(name)).isEmpty(); }
    // A reference name as it is looked up and stored.
    QString name(const char *attr) const { return CutUtf8(text(attr), Widths().name); }
    // A character the code page has no byte for would come back as "?".
    QByteArray bytes(const char *name) const
    {
        const QString chars = TrimLow(raw(name)).toString();
        auto narrowed = AnsiNarrowExactly(chars);
        if (!narrowed)
            fail(name, chars, kNotCodePage);
        return std::move(*narrowed);
    }

    // A number stored in the column, which it must fit.
    std::optional<double> real(const char *name, const StoredColumn &column) const
    {
        // The file's own numbers ("1500", "27.35", "1e-05") are read in
        // place; anything else takes the full conversion below, which also
        // says why a text is refused.
        const QStringView plain = raw(name);
        if (const auto fast = PlainNumber(plain)) {
            if (!FitsColumn(column, *fast))
                fail(name, TrimLow(plain).toString(), kNotMoney, column.largestText());
            return fast;
        }
        const QString t = text(name);
        if (t.isEmpty())
            return std::nullopt;
        // '.' is the one decimal mark of the file; a comma can only be a
        // group separator of a writer with other settings ("2,500"), and
        // taking it as one would book a thousand times the amount.
        static const QLocale strict = [] {
            QLocale c = QLocale::c();
            c.setNumberOptions(QLocale::RejectGroupSeparator);
            return c;
        }();
        bool ok = false;
        const double v = strict.toDouble(t, &ok);
        if (!ok || !std::isfinite(v))
            fail(name, t, t.contains(u',') ? kGrouped : kNotANumber);
        // No dialog enters an infinity, a NaN or more digits than the
        // column keeps, and no balance survives one.
        if (!FitsColumn(column, v))
            fail(name, t, kNotMoney, column.largestText());
        return v;
    }
    // An OPERATION column of the same name as the attribute.
    std::optional<double> real(const char *name) const { return real(name, *AttributeNamed(name).column); }
    double requiredReal(const char *name, const StoredColumn &column) const
    {
        const auto v = real(name, column);
        if (!v)
            fail(name, {}, kNotANumber);
        return *v;
    }
    std::optional<qint64> integer(const char *name) const
    {
        const QStringView plain = TrimLow(raw(name));
        if (plain.isEmpty())
            return std::nullopt;
        bool ok = false;
        // Digits alone are read in place; a text of other letters is
        // refused as what it is.
        const qint64 v = IsPlainAscii(plain) ? plain.toLongLong(&ok) : text(name).toLongLong(&ok);
        if (!ok)
            fail(name, text(name), kNotAnInteger);
        // A column's value must fit it; a record number (DEBTCHAIN) is no column.
        if (const StoredColumn *column = AttributeNamed(name).column)
            if (!FitsColumn(*column, double(v)))
                fail(name, text(name), kNotMoney, column->largestText());
        return v;
    }
    std::optional<QDate> date(const char *name) const
    {
        // "dd.MM.yyyy" as the file writes it is read in place.
        const QStringView plain = raw(name);
        if (plain.size() == 10 && plain[2] == u'.' && plain[5] == u'.') {
            const QChar *c = plain.data();
            int v[8];
            bool digits = true;
            const int at[8] = {0, 1, 3, 4, 6, 7, 8, 9};
            for (int k = 0; k < 8 && digits; ++k) {
                v[k] = c[at[k]].unicode() - '0';
                digits = v[k] >= 0 && v[k] <= 9;
            }
            if (digits) {
                const QDate d(v[4] * 1000 + v[5] * 100 + v[6] * 10 + v[7], v[2] * 10 + v[3], v[0] * 10 + v[1]);
                if (d.isValid())
                    return d;
            }
        }
        const QString t = text(name);
        if (t.isEmpty())
            return std::nullopt;
        const QDate d = DateFromText(t);
        if (!d.isValid())
            fail(name, t, kNotADate);
        return d;
    }
    // `largest`: the largest value the column holds, said after `why`.
    [[noreturn]] void fail(const char *name, const QString &value, const Why &why,
                           const QString &largest = {}) const
    {
        const QString reason = largest.isEmpty() ? why.text() : why.text() + u' ' + largest;
        throw RecordError(UiText(QStringLiteral("Запись %1, атрибут %2: значение \"%3\" %4")
                                     .arg(m_number)
                                     .arg(QLatin1String(name), value, reason),
                                 QStringLiteral("Record %1, attribute %2: the value \"%3\" %4")
                                     .arg(m_number)
                                     .arg(QLatin1String(name), value, reason)));
    }

private:
    QStringView raw(const char *name) const { return m_rec.value(AttributeNamed(name).slot); }

    const TExchangeSlots &m_rec;
    int m_number;
};

// The operations a file carries: the outgoing leg stands for its transfer,
// and commission rows travel as their parent's settings.
bool ExchangedType(qint64 type)
{
    switch (type) {
    case OperIncome:
    case OperOutcome:
    case OperConvert:
    case OperTransferFrom:
    case OperDebtGiven:
    case OperDebtTaken:
        return true;
    default:
        return false;
    }
}

using OptInt = std::optional<qint64>;
using OptReal = std::optional<double>;

// The reference tables a record names.
enum RefTable { RefAccount, RefArticle, RefProject, RefContragent, RefUser, RefCurrency, RefTables };

const char *const kRefs[RefTables] = {"ACCOUNT", "ARTICLE", "PROJECT", "CONTRAGENT", "OUSER", "OCURRENCY"};

// The insert of a reference row a record names: its name, the audit
// columns and what the kind adds (a contragent's place in the tree, a
// currency's rate and unit, a user's empty credentials).
QString CreateSql(RefTable t)
{
    StoredRow shape(StoredTableNamed(QLatin1String(kRefs[t])));
    shape.setText("DESCRIPTION", {}).setInt("OUSERID", 0).setInt("EDITOUSERID", 0).setText("EDITDATE", {});
    if (t == RefUser)
        shape.set("LOGIN", QByteArray("")).set("PWD", QByteArray(""));
    if (t == RefContragent)
        shape.setInt("ISGROUP", 0).setInt("PARENTID", 0);
    if (t == RefCurrency)
        shape.setNumber("RATE", 0).setText("CURRUNIT", {}).setNull("RATEINVERT");
    return shape.insertSql();
}

// The columns one OPERATION row of a record takes from the record alone.
struct RecordValues {
    qint64 operType = 0;
    QDate operDate;
    qint64 account = 0, article = 0, project = 0, contragent = 0, user = 0, editUser = 0;
    OptInt taccount, currTo, currFrom;
    QString readableDescription, storedDescription, number, editDate;
    OptInt plan, inPeriod, debtState, isSign, isSignTo, isCommission;
    OptReal sumTo, sumFrom, rateTo, rateFrom;
    OptReal paySum, fineSum, percentDebt, isDebt, commission, commissionTo, commissionSum, commissionSumTo;
    std::optional<QDate> dateTo, returnDate;
    OptInt chainStart;
    OptInt movedRemainder; // a transfer that moves this remainder (its key)
};

} // namespace

double ImportedAmount(double amount)
{
    // StoredAmount's rounding keeps a value whose "%.15g" form has at most
    // two decimals and no exponent; the standard library gives that form
    // (correctly rounded, as printf) without the formatting machinery.
    if (std::isfinite(amount)) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(amount), std::chars_format::general, 15);
        const char *begin = buf, *end = r.ptr;
        if (r.ec == std::errc() && std::find(begin, end, 'e') == end) {
            const char *dot = std::find(begin, end, '.');
            if (dot == end || end - dot - 1 <= 2)
                return amount;
        }
    }
    return StoredAmount(amount);
}

namespace {

// Every amount, fine and debt percent as the entry window of the row's kind
// rounds it before it is stored (commission percents and rates keep the
// decimals their columns hold, as the windows do): a file books the same figures on both kinds
// (the server's DECIMAL columns would round by themselves, SQLite's REAL
// columns keep every digit), and the same as the dialog would.
void RoundAsEntered(RecordValues &v)
{
    for (OptReal *amount : {&v.sumTo, &v.sumFrom, &v.paySum, &v.fineSum, &v.percentDebt, &v.commissionSum,
                            &v.commissionSumTo})
        if (*amount)
            **amount = ImportedAmount(**amount);
    // A rate is stored as the file gives it, to its column's decimals, as
    // the entry windows store what their fields show.
}

// The right a user needs to add a reference row by hand; users have none
// (the users window is the administrator's).
std::optional<CommandRight> AddRight(RefTable t)
{
    switch (t) {
    case RefAccount:
        return CommandRight{QStringLiteral("AccountListForm"), QStringLiteral("Add")};
    case RefArticle:
        return CommandRight{QStringLiteral("ArticleListForm"), QStringLiteral("Add")};
    case RefProject:
        return CommandRight{QStringLiteral("ProjectListForm"), QStringLiteral("Add")};
    case RefContragent:
        return CommandRight{QStringLiteral("ContragentListForm"), QStringLiteral("Add")};
    case RefCurrency:
        return CommandRight{QStringLiteral("CurrencyListForm"), QStringLiteral("Add")};
    default:
        return std::nullopt;
    }
}

// The rights a record needs: those of the commands that book the same rows
// by hand. A record whose type is not a number needs nothing here; reading
// it refuses the record further on.
std::vector<CommandRight> BookingRights(const RecordReader &r)
{
    bool ok = false;
    const qint64 type = r.text("OPERTYPE").toLongLong(&ok);
    if (!ok)
        return {};
    const auto journal = [](const char *action) {
        return CommandRight{QStringLiteral("MainForm"), QLatin1String(action)};
    };
    switch (type) {
    case OperIncome:
        return {journal("Income")};
    case OperOutcome:
        return {journal("Outcome")};
    case OperConvert:
        return {journal("Convert")};
    case OperTransferFrom:
        return {journal("Transfer")};
    case OperDebtGiven:
    case OperDebtTaken:
        break;
    default:
        return {};
    }
    // A debt: its page's new debt, and the repayment that left it in its
    // state (a remainder row is written by a partial repayment).
    const QString page = type == OperDebtGiven ? QStringLiteral("MainForm2") : QStringLiteral("MainForm3");
    std::vector<CommandRight> needed{{page, QStringLiteral("Add")}};
    const qint64 debtState = r.text("DEBTSTATE").toLongLong(&ok);
    if (ok && debtState == DebtRepaid)
        needed.push_back({page, QStringLiteral("Liquidate")});
    if ((ok && debtState == DebtPartlyRepaid) || !r.text(kDebtChainAttribute).isEmpty())
        needed.push_back({page, QStringLiteral("PartialLiquidate")});
    return needed;
}

// What differs between the legs of a transfer.
struct Leg {
    qint64 operType = 0;
    OptInt accountId, taccountId, currToId, currFromId, operId;
    OptReal sumTo, sumFrom, rateTo, rateFrom;
};

// The OPERATION row of a record's leg, checked against its columns. Every
// column is named (an absent value as NULL), so all rows share one statement.
StoredRow ImportedRow(const RecordValues &v, const Leg &leg)
{
    StoredRow r(OperationTable());
    const auto number = [&r](const char *column, const OptReal &x) {
        r.set(OperationColumn(column), x ? QVariant(*x) : QVariant());
    };
    const auto integer = [&r](const char *column, const OptInt &x) {
        r.set(OperationColumn(column), x ? QVariant(*x) : QVariant());
    };
    const auto date = [&r](const char *column, const QDate &d) {
        r.set(OperationColumn(column), d.isNull() ? QVariant() : QVariant(d));
    };
    const auto text = [&r](const char *column, const QString &t) { r.set(OperationColumn(column), QVariant(t)); };
    integer("OPERID", leg.operId);
    integer("TACCOUNTID", leg.taccountId);
    integer("ACCOUNTID", leg.accountId);
    integer("ARTICLEID", v.article);
    integer("PROJECTID", v.project);
    integer("CONTRAGENTID", v.contragent);
    text("DESCRIPTION", v.storedDescription);
    integer("OPERTYPE", leg.operType);
    date("OPERDATE", v.operDate);
    integer("OUSERID", v.user);
    integer("EDITOUSERID", v.editUser);
    integer("CURRTOID", leg.currToId);
    integer("CURRFROMID", leg.currFromId);
    number("SUMTO", leg.sumTo);
    number("SUMFROM", leg.sumFrom);
    number("RATETO", leg.rateTo);
    number("RATEFROM", leg.rateFrom);
    integer("PLAN", v.plan);
    number("PAYSUM", v.paySum);
    date("DATETO", v.dateTo.value_or(QDate()));
    number("FINESUM", v.fineSum);
    integer("INPERIOD", v.inPeriod);
    integer("DEBTSTATE", v.debtState);
    date("RETURNDATE", v.returnDate.value_or(QDate()));
    number("PERCENTDEBT", v.percentDebt);
    integer("ISDEBT", v.isDebt ? OptInt(qint64(std::llround(*v.isDebt))) : OptInt());
    integer("ISSIGN", v.isSign);
    integer("ISSIGNTO", v.isSignTo);
    text("OPERNUMBER", StoredOperationNumber(v.number));
    number("COMMISSION", v.commission);
    number("COMMISSIONTO", v.commissionTo);
    number("COMMISSIONSUM", v.commissionSum);
    number("COMMISSIONSUMTO", v.commissionSumTo);
    integer("ISCOMMISSION", v.isCommission);
    text("EDITDATE", v.editDate);
    return r;
}

// The insert statement every record's rows share, made from the description.
QString ImportedRowSql()
{
    Leg linked;
    linked.operId = 1;
    return ImportedRow(RecordValues(), linked).insertSql();
}

QString LinkLegsSql()
{
    return StoredRow(OperationTable()).set(OperationColumn("OPERID"), QVariant(qint64(0))).updateSql();
}

// One import: its statements prepared once and the keys of the names met,
// both kept until the last record is booked.
class ImportRun {
public:
    ImportRun()
        : m_insert(conn(), ImportedRowSql()), m_linkLegs(conn(), LinkLegsSql()), m_rights(ReadSessionRights())
    {
        for (int t = 0; t < RefTables; ++t) {
            m_lookup[t] = std::make_unique<Statement>(conn(), LookupSql(QLatin1String(kRefs[t])));
            m_create[t] = std::make_unique<Statement>(conn(), CreateSql(RefTable(t)));
        }
    }

    int book(const TExchangeSlots &rec, int number);

private:
    qint64 key(RefTable t, const QString &name, const std::function<void(Statement &)> &extra = {});
    qint64 userKey(const RecordReader &r, const char *nameAttr);
    qint64 currencyKey(const RecordReader &r, const char *nameAttr, const char *rateAttr, const char *unitAttr);
    qint64 insert(const RecordValues &v, const Leg &leg);
    int commissions(const RecordValues &v, qint64 id);
    int transfer(const RecordValues &v);
    CommissionNumbering commissionNumber(const RecordValues &v) const
    {
        return NewCommissionNumber(StoredOperationNumber(v.number));
    }

    std::unique_ptr<Statement> m_lookup[RefTables];
    std::unique_ptr<Statement> m_create[RefTables];
    QHash<QString, qint64> m_keys[RefTables];
    Statement m_insert;
    StoredRow::Slots m_insertSlots;
    // The incoming leg of a transfer learns its outgoing leg's key.
    Statement m_linkLegs;
    StoredRow::Slots m_linkSlots;
    // The importing user's rights as the import began; a row they may not
    // add by hand refuses the file before it is written.
    SessionRights m_rights;
    // Remainders of this file: record number -> key.
    QHash<qint64, qint64> m_remainders;
    QSet<qint64> m_moved; // keys of the remainders whose move is booked
    // Debts of this file that may start a chain: record number -> kind, key.
    struct ChainStart {
        qint64 type = 0, id = 0;
    };
    QHash<qint64, ChainStart> m_chainStarts;
};

qint64 ImportRun::key(RefTable t, const QString &name, const std::function<void(Statement &)> &extra)
{
    const auto known = m_keys[t].constFind(name);
    if (known != m_keys[t].cend())
        return *known;
    Statement &look = *m_lookup[t];
    look.bindText("DESCRIPTION", name).exec();
    qint64 id = look.next() ? look.toInt(QStringLiteral("ID")) : -1;
    look.finish();
    if (id == -1) {
        if (const auto right = AddRight(t))
            RefuseUnlessGranted(m_rights, {*right});
        Statement &st = *m_create[t];
        st.bindText("DESCRIPTION", name)
            .bindInt("OUSERID", state().CurrentUserID)
            .bindInt("EDITOUSERID", state().CurrentUserID)
            .bindText("EDITDATE", EditDateNow());
        if (extra)
            extra(st);
        id = st.execInsert(QLatin1String(kRefs[t]));
    }
    m_keys[t].insert(name, id);
    return id;
}

qint64 ImportRun::userKey(const RecordReader &r, const char *nameAttr)
{
    // Anyone else books as by hand: as themselves, whoever the file names.
    if (state().CurrentUserID != 1)
        return state().CurrentUserID;
    // An author this database lacks keeps the authorship shown by name but
    // cannot log in: a file's credentials are never stored, and only the
    // administrator gives a login and password.
    return key(RefUser, r.name(nameAttr),
               [](Statement &st) { st.bindBytes("LOGIN", QByteArray("")).bindBytes("PWD", QByteArray("")); });
}

qint64 ImportRun::currencyKey(const RecordReader &r, const char *nameAttr, const char *rateAttr, const char *unitAttr)
{
    return key(RefCurrency, r.name(nameAttr), [&](Statement &st) {
        st.bindDouble("RATE", RoundTo(r.requiredReal(rateAttr, CurrencyTable().column(QStringLiteral("RATE"))), 4))
            .bindText("CURRUNIT", CutUtf8(r.text(unitAttr), Widths().unit))
            .bindNull("RATEINVERT", QMetaType::Int);
    });
}

qint64 ImportRun::insert(const RecordValues &v, const Leg &leg)
{
    ImportedRow(v, leg).bindTo(m_insert, m_insertSlots);
    return m_insert.execInsert(OperationTable().name);
}

// The values the commission writers of the bookings take, from the record.
template <class Values>
void SharedBookingValues(const RecordValues &v, Values &b)
{
    b.date = v.operDate;
    b.number = v.number;
    b.description = v.readableDescription;
    b.articleId = v.article;
    b.projectId = v.project;
    b.contragentId = v.contragent;
    b.plan = v.plan.value_or(0) == 1;
    b.commission = v.commission.value_or(0);
    b.commissionSum = v.commissionSum.value_or(0);
    b.isSign = v.isSign.value_or(0) == 1;
}

ExchangeValues BothSides(const RecordValues &v)
{
    ExchangeValues e;
    SharedBookingValues(v, e);
    e.currencyFromId = v.currFrom.value_or(0);
    e.sumFrom = v.sumFrom.value_or(0);
    e.rateFrom = v.rateFrom.value_or(0);
    e.currencyToId = v.currTo.value_or(0);
    e.sumTo = v.sumTo.value_or(0);
    e.rateTo = v.rateTo.value_or(0);
    e.commissionTo = v.commissionTo.value_or(0);
    e.commissionSumTo = v.commissionSumTo.value_or(0);
    e.isSignTo = v.isSignTo.value_or(0) == 1;
    e.destinationAccountId = v.taccount.value_or(0);
    return e;
}

// The commission rows of an income, outcome or conversion, as its booking
// writes them; returns how many were written.
int ImportRun::commissions(const RecordValues &v, qint64 id)
{
    if (v.operType == OperIncome || v.operType == OperOutcome) {
        const bool income = v.operType == OperIncome;
        OperationValues o;
        SharedBookingValues(v, o);
        o.currencyId = (income ? v.currTo : v.currFrom).value_or(0);
        o.sum = (income ? v.sumTo : v.sumFrom).value_or(0);
        o.rate = (income ? v.rateTo : v.rateFrom).value_or(0);
        return int(WriteIncomeOutcomeCommission(int(v.operType), id, v.account, o, commissionNumber(v)));
    }
    if (v.operType == OperConvert) {
        const ExchangeValues e = BothSides(v);
        const int leaving = int(WriteSideCommission(true, id, v.account, e, commissionNumber(v)));
        return leaving + int(WriteSideCommission(false, id, v.account, e, commissionNumber(v)));
    }
    return 0;
}

// Both legs of a transfer, each with its commission row, in the order the
// transfer dialog books a new one: the incoming leg first.
int ImportRun::transfer(const RecordValues &v)
{
    // Files of older versions carry the leaving leg alone; the arriving leg
    // then mirrors it.
    const bool arrivingCarried = v.currTo.has_value();
    ExchangeValues e = BothSides(v);
    Leg in;
    in.operType = OperTransferTo;
    in.accountId = v.taccount;
    in.taccountId = v.account;
    if (arrivingCarried) {
        in.currToId = v.currTo;
        in.sumTo = v.sumTo;
        in.rateTo = v.rateTo;
        in.sumFrom = 0.0;
    } else {
        in.currToId = v.currFrom;
        in.currFromId = v.currTo;
        in.sumTo = v.sumFrom;
        in.sumFrom = v.sumTo;
        in.rateTo = v.rateFrom;
        in.rateFrom = v.rateTo;
        e.currencyToId = v.currFrom.value_or(0);
        e.sumTo = v.sumFrom.value_or(0);
        e.rateTo = v.rateFrom.value_or(0);
    }
    Leg out;
    out.operType = OperTransferFrom;
    out.accountId = v.account;
    out.taccountId = v.taccount;
    out.currFromId = v.currFrom;
    out.sumFrom = v.sumFrom;
    out.rateFrom = v.rateFrom;
    if (arrivingCarried) {
        // The leaving leg keeps no arriving side, as the dialog writes it.
        out.sumTo = 0.0;
    } else {
        out.currToId = v.currTo;
        out.sumTo = v.sumTo;
        out.rateTo = v.rateTo;
    }

    const qint64 inId = insert(v, in);
    int written = 1 + int(WriteSideCommission(false, inId, v.taccount.value_or(0), e, commissionNumber(v)));
    out.operId = inId;
    const qint64 outId = insert(v, out);
    StoredRow(OperationTable()).set(OperationColumn("OPERID"), QVariant(outId)).bindTo(m_linkLegs, m_linkSlots);
    m_linkLegs.bindInt("ID", inId).exec();
    if (v.movedRemainder)
        LinkTransferToRemainder({outId, inId}, *v.movedRemainder);
    written += 1 + int(WriteSideCommission(true, outId, v.account, e, commissionNumber(v)));
    return written;
}

int ImportRun::book(const TExchangeSlots &rec, int number)
{
    const RecordReader r(rec, number);
    RefuseUnlessGranted(m_rights, BookingRights(r));
    RecordValues v;
    // The nine keys, in the order the names are looked up and created.
    v.account = key(RefAccount, r.name("ACCOUNTDESC"));
    const QString tname = r.name("TACCOUNTDESC");
    if (!tname.isEmpty())
        v.taccount = key(RefAccount, tname);
    v.article = key(RefArticle, r.name("ARTICLEDESC"));
    v.project = key(RefProject, r.name("PROJECTDESC"));
    v.contragent = key(RefContragent, r.name("CONTRAGENTDESC"),
                       [](Statement &st) { st.bindInt("ISGROUP", 0).bindInt("PARENTID", 0); });
    v.user = userKey(r, "OUSERDESC");
    v.editUser = userKey(r, "EDITOUSERDESC");
    if (!r.text("CURRTODESC").isEmpty())
        v.currTo = currencyKey(r, "CURRTODESC", "CURRTORATE", "CURRTOUNIT");
    if (!r.text("CURRFROMDESC").isEmpty())
        v.currFrom = currencyKey(r, "CURRFROMDESC", "CURRFROMRATE", "CURRFROMUNIT");

    const OptInt operType = r.integer("OPERTYPE");
    if (!operType)
        r.fail("OPERTYPE", {}, kNotAnInteger);
    if (!ExchangedType(*operType))
        r.fail("OPERTYPE", r.text("OPERTYPE"), kNotExchanged);
    v.operType = *operType;
    const auto operDate = r.date("OPERDATE");
    if (!operDate)
        r.fail("OPERDATE", {}, kNotADate);
    v.operDate = *operDate;

    v.readableDescription = r.text("DESCRIPTION");
    v.storedDescription = StoredOperationDescription(v.readableDescription);
    v.number = r.text("OPERNUMBER");
    v.editDate = CutUtf8(r.text("EDITDATE"), Widths().editDate);
    v.plan = r.integer("PLAN");
    v.inPeriod = r.integer("INPERIOD");
    v.debtState = r.integer("DEBTSTATE");
    v.isSign = r.integer("ISSIGN");
    v.isSignTo = r.integer("ISSIGNTO");
    v.isCommission = r.integer("ISCOMMISSION");
    // A commission row comes with its parent's settings, never by itself.
    if (v.isCommission.value_or(0) != 0)
        r.fail("ISCOMMISSION", r.text("ISCOMMISSION"), kNotExchanged);
    v.paySum = r.real("PAYSUM");
    v.fineSum = r.real("FINESUM");
    v.percentDebt = r.real("PERCENTDEBT");
    v.isDebt = r.real("ISDEBT");
    v.commission = r.real("COMMISSION");
    v.commissionTo = r.real("COMMISSIONTO");
    v.commissionSum = r.real("COMMISSIONSUM");
    v.commissionSumTo = r.real("COMMISSIONSUMTO");
    v.dateTo = r.date("DATETO");
    v.returnDate = r.date("RETURNDATE");
    v.sumTo = r.real("SUMTO");
    v.sumFrom = r.real("SUMFROM");
    v.rateTo = r.real("RATETO");
    v.rateFrom = r.real("RATEFROM");

    RoundAsEntered(v);

    if (v.operType == OperTransferFrom && v.currTo) {
        // A transfer that names its arriving currency carries its arriving
        // sum and rate too; without them the money would leave one account
        // and reach none.
        if (!v.sumTo)
            r.fail("SUMTO", {}, kNoArrivingSide);
        if (!v.rateTo)
            r.fail("RATETO", {}, kNoArrivingSide);
    }
    const OptInt chain = r.integer(kDebtChainAttribute);
    const bool debt = v.operType == OperDebtGiven || v.operType == OperDebtTaken;
    if (chain) {
        const auto start = m_chainStarts.constFind(*chain);
        if (!debt || start == m_chainStarts.cend() || start->type != v.operType)
            r.fail(kDebtChainAttribute, r.text(kDebtChainAttribute), kNoChainStart);
        v.chainStart = start->id;
    }
    const OptInt move = r.integer(kDebtMoveAttribute);
    if (move) {
        const auto remainder = m_remainders.constFind(*move);
        if (v.operType != OperTransferFrom || remainder == m_remainders.cend())
            r.fail(kDebtMoveAttribute, r.text(kDebtMoveAttribute), kNoRemainder);
        // A remainder has one move: a second would be deleted and booked
        // again as one with every correction of the remainder.
        if (m_moved.contains(*remainder))
            r.fail(kDebtMoveAttribute, r.text(kDebtMoveAttribute), kRemainderMovedTwice);
        m_moved.insert(*remainder);
        v.movedRemainder = *remainder;
    }

    if (v.operType == OperTransferFrom)
        return transfer(v);
    Leg row;
    row.operType = v.operType;
    row.accountId = v.account;
    row.taccountId = v.taccount;
    row.currToId = v.currTo;
    row.currFromId = v.currFrom;
    row.sumTo = v.sumTo;
    row.sumFrom = v.sumFrom;
    row.rateTo = v.rateTo;
    row.rateFrom = v.rateFrom;
    // A remainder row points at its chain's first row, as the partial
    // repayment that wrote it did.
    if (v.chainStart)
        row.operId = v.chainStart;
    const qint64 id = insert(v, row);
    if (debt && !v.chainStart)
        m_chainStarts.insert(number, {v.operType, id});
    if (v.chainStart)
        m_remainders.insert(number, id);
    return 1 + commissions(v, id);
}

} // namespace

namespace {

// Parsing the document costs about as much as booking its rows: a second
// thread reads the file while this one books, the records handed over in
// batches through a short queue (a few thousand records in memory at
// most). The order of records and of failures stays that of one thread:
// every record read before a fault of the document is booked (and may be
// refused) before that fault is thrown. Only this thread touches the
// database.
class RecordPipe {
public:
    static constexpr size_t kBatch = 256, kBatches = 8;

    // A batch of records, and how far the file was read when it was handed.
    struct Batch {
        std::vector<TExchangeSlots> Records;
        qint64 Read = 0;
    };

    // The reading thread: false once the booking side gave up. `read`: the
    // bytes of the file read so far.
    bool put(TExchangeSlots &rec, qint64 read)
    {
        m_filling.Records.push_back(std::move(rec));
        m_filling.Read = read;
        if (m_filling.Records.size() < kBatch)
            return true;
        return hand(false);
    }
    void finish(std::exception_ptr fault, qint64 read)
    {
        m_fault = std::move(fault);
        m_filling.Read = read;
        hand(true);
    }

    // The booking thread: the next batch, empty at the end of the file.
    Batch take()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_done; });
        if (m_queue.empty()) {
            if (m_fault)
                std::rethrow_exception(m_fault);
            return {};
        }
        Batch batch = std::move(m_queue.front());
        m_queue.pop_front();
        m_changed.notify_all();
        return batch;
    }
    void abandon()
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_changed.notify_all();
    }

private:
    bool hand(bool last)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this, last] { return m_abandoned || last || m_queue.size() < kBatches; });
        if (m_abandoned)
            return false;
        if (!m_filling.Records.empty())
            m_queue.push_back(std::move(m_filling));
        m_filling = {};
        m_filling.Records.reserve(kBatch);
        m_done = last;
        m_changed.notify_all();
        return true;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_queue;
    Batch m_filling;
    std::exception_ptr m_fault;
    bool m_done = false, m_abandoned = false;
};

struct ReadingAbandoned {};

// `each` gets every record with the bytes of the file read by then.
using TRecordFeed = std::function<void(const TExchangeSlots &, qint64 read)>;

void ReadWhileBooking(QIODevice &device, const TRecordFeed &each)
{
    RecordPipe pipe;
    std::thread reader([&] {
        std::exception_ptr fault;
        try {
            ReadExchangeSlots(device, [&](TExchangeSlots &rec) {
                if (!pipe.put(rec, device.pos()))
                    throw ReadingAbandoned{};
            });
        } catch (const ReadingAbandoned &) {
        } catch (...) {
            fault = std::current_exception();
        }
        pipe.finish(fault, device.pos());
    });
    try {
        for (auto batch = pipe.take(); !batch.Records.empty(); batch = pipe.take())
            for (const TExchangeSlots &rec : batch.Records)
                each(rec, batch.Read);
    } catch (...) {
        pipe.abandon();
        reader.join();
        throw;
    }
    reader.join();
}

struct ImportStopped {};

// Books what the feed hands over, in one transaction; each record is a step
// of `going` (in KB of the file of `size` bytes).
int Book(const std::function<void(const TRecordFeed &)> &feed, qint64 size, const TProgressStep &going)
{
    Transaction tx(conn());
    ImportRun run;
    int written = 0;
    int number = 0;
    const int total = int(size >> 10);
    feed([&](const TExchangeSlots &rec, qint64 read) {
        if (going && !going(int(read >> 10), total))
            throw ImportStopped{};
        ++number;
        try {
            written += run.book(rec, number);
        } catch (const RecordError &) {
            throw;
        } catch (const RightRefused &) {
            // The user's, not the record's.
            throw;
        } catch (const ValueRefused &e) {
            // A value its column refused: the record's attribute of the
            // column's name (every OPERATION column travels as one).
            if (e.column().isEmpty())
                throw DbError(UiText(QStringLiteral("Запись %1: %2"), QStringLiteral("Record %1: %2"))
                                  .arg(number)
                                  .arg(e.text()));
            throw DbError(UiText(QStringLiteral("Запись %1, атрибут %2: %3"),
                                 QStringLiteral("Record %1, attribute %2: %3"))
                              .arg(number)
                              .arg(e.column(), e.text()));
        } catch (const DbError &e) {
            // A failure of the file or the connection is not the record's:
            // any record would have met it.
            if (e.connectionLost() || dynamic_cast<const DatabaseFileError *>(&e))
                throw;
            throw DbError(
                UiText(QStringLiteral("Запись %1: %2"), QStringLiteral("Record %1: %2")).arg(number).arg(e.text()),
                e.sql(), e.connectionLost());
        }
    });
    // The last step: every record is booked, the transaction not yet
    // committed.
    if (going && !going(total, total))
        throw ImportStopped{};
    tx.commit();
    return written;
}

} // namespace

int ImportExchangeFile(const QString &path, const TProgressStep &going)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(UiText(QStringLiteral("Не удалось открыть файл \"%1\": %2"),
                               QStringLiteral("Cannot open the file \"%1\": %2"))
                            .arg(QDir::toNativeSeparators(path), f.errorString()));
    // Records are booked as they are read; a fault further on in the file,
    // or the person stopping the import, still rolls back every one of them.
    try {
        return Book([&](const TRecordFeed &each) { ReadWhileBooking(f, each); }, f.size(), going);
    } catch (const ImportStopped &) {
        return -1;
    }
}
