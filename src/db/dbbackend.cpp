/*
 * Scans SQL text for the backends: where a statement starts past blanks, parentheses and comments,
 * and how named ":NAME" parameters become "?" marks. Quoted text, comments, "::" casts, schema
 * statements and EXECUTE BLOCK keep their colons. The file also sorts bound QVariants into the
 * kinds a backend binds and turns date text into a Julian day. It keeps atomically swapped wording
 * hooks for access refusals and key clashes, which fall back to the error's own text when none is
 * set.
 */
#include "dbbackend.h"
#include "statement.h"

#include <QDate>
#include <QDateTime>
#include <atomic>

namespace {

bool nameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Where the comment that starts at i ends; i itself when none starts there.
qsizetype commentEnd(const QString &sql, qsizetype i)
{
    const qsizetype n = sql.size();
    if (i + 1 >= n)
        return i;
    if (sql.at(i) == u'-' && sql.at(i + 1) == u'-') {
        const qsizetype j = sql.indexOf(u'\n', i);
        return j < 0 ? n : j;
    }
    if (sql.at(i) == u'/' && sql.at(i + 1) == u'*') {
        const qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
        return j < 0 ? n : j + 2;
    }
    return i;
}

// Where the quoted text that starts at i ends (one past its closing
// quote); i itself when none starts there. Every form of both dialects:
// 'text', "name" and `name` with their quote doubled inside, [name], and
// the server's q'{text}' whose delimiter pairs with its mirror.
qsizetype quotedEnd(const QString &sql, qsizetype i)
{
    const qsizetype n = sql.size();
    const QChar c = sql.at(i);
    // The q must not follow a name character, so a name ending in q before a quote is not taken
    // for this quoting. Example: q'{a}' opens with "{" and ends one past the quote after "}".
    if ((c == u'q' || c == u'Q') && i + 2 < n && sql.at(i + 1) == u'\'' && (i == 0 || !nameChar(sql.at(i - 1)))) {
        const QChar open = sql.at(i + 2);
        const QChar close = open == u'(' ? u')' : open == u'{' ? u'}' : open == u'[' ? u']' : open == u'<' ? u'>' : open;
        for (qsizetype j = i + 3; j + 1 < n; ++j)
            if (sql.at(j) == close && sql.at(j + 1) == u'\'')
                return j + 2;
        return n;
    }
    if (c == u'[') {
        const qsizetype j = sql.indexOf(u']', i + 1);
        return j < 0 ? n : j + 1;
    }
    if (c != u'\'' && c != u'"' && c != u'`')
        return i;
    // Example: 'it''s' skips the doubled quote and ends one past the last quote; an unclosed quote
    // runs to the end.
    qsizetype j = i + 1;
    while (j < n) {
        if (sql.at(j) == c) {
            if (j + 1 < n && sql.at(j + 1) == c) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return n;
}

bool keepsItsColons(const QString &sql)
{
    if (IsSchemaSql(sql))
        return true;
    // Only 40 characters after the start are examined, which is enough for the two words.
    const QString w = QStringView(sql).mid(SqlStatementStart(sql), 40).toString().simplified().toUpper();
    return w.startsWith(QLatin1String("EXECUTE BLOCK"));
}

} // namespace

qsizetype SqlStatementStart(const QString &sql)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        // Leading parentheses are skipped as well, so "(SELECT ...)" starts at SELECT.
        if (sql.at(i).isSpace() || sql.at(i) == u'(') {
            ++i;
            continue;
        }
        const qsizetype j = commentEnd(sql, i);
        if (j == i)
            break;
        i = j;
    }
    return i;
}

PositionalSql ToPositional(const QString &sql)
{
    PositionalSql out;
    // Text without a colon, or text that keeps its colons, is returned untouched with no names.
    if (!sql.contains(u':') || keepsItsColons(sql)) {
        out.sql = sql;
        return out;
    }
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        // Quoted text and comments are copied whole, so colons inside them are never taken for
        // parameters.
        qsizetype j = quotedEnd(sql, i);
        if (j == i)
            j = commentEnd(sql, i);
        if (j != i) {
            out.sql += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        const QChar c = sql.at(i);
        if (c == u':' && i + 1 < n && sql.at(i + 1) == u':') {
            // A cast ("X::INTEGER"), not a value.
            out.sql += QStringLiteral("::");
            i += 2;
            continue;
        }
        // Example: "WHERE A = :id AND B = :Id" becomes "WHERE A = ? AND B = ?" with names ID and
        // ID: each use is a mark of its own, upper-cased.
        if (c == u':' && i + 1 < n && (sql.at(i + 1).isLetter() || sql.at(i + 1) == u'_')) {
            j = i + 1;
            while (j < n && nameChar(sql.at(j)))
                ++j;
            out.names.push_back(sql.mid(i + 1, j - i - 1).toUpper());
            out.sql += u'?';
            i = j;
            continue;
        }
        out.sql += c;
        ++i;
    }
    return out;
}

BoundKind KindOfBound(const QVariant *v)
{
    // A null pointer or null value binds as Null. So do an invalid date or time and a null byte
    // array or string, while a non-null string binds as Text.
    if (!v || v->isNull())
        return BoundKind::Null;
    switch (v->metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Bool:
        return BoundKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return BoundKind::Real;
    case QMetaType::QDate:
        return v->toDate().isValid() ? BoundKind::Date : BoundKind::Null;
    case QMetaType::QDateTime:
        return v->toDateTime().isValid() ? BoundKind::DateTime : BoundKind::Null;
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(v->constData())->isNull() ? BoundKind::Null : BoundKind::Bytes;
    case QMetaType::QString:
        return static_cast<const QString *>(v->constData())->isNull() ? BoundKind::Null : BoundKind::Text;
    // Any other type is bound as text.
    default:
        return BoundKind::Text;
    }
}

qint32 JulianDayOfText(const char *s, int n)
{
    auto digit = [s](int i) { return s[i] >= '0' && s[i] <= '9'; };
    // Fast path: digits at positions 0-3, 5-6 and 8-9 with dashes at 4 and 7 are read as year,
    // month and day, and anything after them is ignored. An impossible date, such as month 13,
    // falls through to the general parse.
    if (n >= 10 && s[4] == '-' && s[7] == '-' && digit(0) && digit(1) && digit(2) && digit(3) && digit(5) &&
        digit(6) && digit(8) && digit(9)) {
        const QDate d((s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0'),
                      (s[5] - '0') * 10 + (s[6] - '0'), (s[8] - '0') * 10 + (s[9] - '0'));
        if (d.isValid())
            return qint32(d.toJulianDay());
    }
    // Empty text gives 0, and so does text that dateFromVariant cannot turn into a valid date.
    if (n <= 0)
        return 0;
    const QDate d = dateFromVariant(QVariant(QString::fromUtf8(s, n)));
    return d.isValid() ? qint32(d.toJulianDay()) : 0;
}

namespace {
std::atomic<AccessRefusalWording> g_refusalWording{nullptr};
} // namespace

void SetAccessRefusalWording(AccessRefusalWording wording)
{
    g_refusalWording.store(wording);
}

QString AccessRefusalText(const AccessRefused &refusal)
{
    // The hook is loaded once, so a concurrent SetAccessRefusalWording cannot change it between
    // the null check and the call.
    const AccessRefusalWording wording = g_refusalWording.load();
    return wording ? wording(refusal.form(), refusal.action()) : refusal.text();
}

namespace {
std::atomic<KeyClashWording> g_keyClashWording{nullptr};
} // namespace

void SetKeyClashWording(KeyClashWording wording)
{
    g_keyClashWording.store(wording);
}

QString KeyClashText(const KeyClash &clash)
{
    const KeyClashWording wording = g_keyClashWording.load();
    return wording ? wording() : clash.text();
}
