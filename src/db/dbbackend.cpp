#include "dbbackend.h"
#include "statement.h"

#include <QDate>

namespace {

QString firstWords(const QString &sql)
{
    return sql.simplified().left(24).toUpper();
}

bool keepsItsColons(const QString &sql)
{
    const QString w = firstWords(sql);
    return IsSchemaSql(sql) || w.startsWith(QLatin1String("EXECUTE BLOCK"));
}

bool nameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

} // namespace

PositionalSql ToPositional(const QString &sql)
{
    PositionalSql out;
    if (!sql.contains(u':') || keepsItsColons(sql)) {
        out.sql = sql;
        return out;
    }
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            // A literal or a quoted name, doubled quotes inside.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = qMin(j + 1, n);
            out.sql += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            qsizetype j = sql.indexOf(u'\n', i);
            j = j < 0 ? n : j;
            out.sql += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.sql += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == u':' && i + 1 < n && (sql.at(i + 1).isLetter() || sql.at(i + 1) == u'_')) {
            qsizetype j = i + 1;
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

qint32 JulianDayOfText(const char *s, int n)
{
    auto digit = [s](int i) { return s[i] >= '0' && s[i] <= '9'; };
    if (n >= 10 && s[4] == '-' && s[7] == '-' && digit(0) && digit(1) && digit(2) && digit(3) && digit(5) &&
        digit(6) && digit(8) && digit(9)) {
        const QDate d((s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0'),
                      (s[5] - '0') * 10 + (s[6] - '0'), (s[8] - '0') * 10 + (s[9] - '0'));
        if (d.isValid())
            return qint32(d.toJulianDay());
    }
    if (n <= 0)
        return 0;
    const QDate d = dateFromVariant(QVariant(QString::fromUtf8(s, n)));
    return d.isValid() ? qint32(d.toJulianDay()) : 0;
}
