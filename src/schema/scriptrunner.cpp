/*
 * Splits an SQL text into single statements and runs them. The splitter walks the text one
 * character at a time. It copies quoted strings whole, drops line and block comments, and cuts at
 * the current terminator; a "SET TERM" statement swaps the terminator and is not emitted. The
 * runner executes the pieces in order. It skips bare COMMITs, binds the named parameters found in
 * params, and, when asked, wraps the whole run in one Transaction.
 */
#include "scriptrunner.h"
#include "dbbackend.h"
#include "statement.h"
#include "transaction.h"

#include <QRegularExpression>

QStringList SplitSqlScript(const QString &script)
{
    QStringList out;
    QString term = QStringLiteral(";");
    QString cur;
    const int n = script.size();
    int i = 0;
    auto flush = [&]() {
        const QString s = cur.trimmed();
        if (!s.isEmpty())
            out << s;
        cur.clear();
    };
    static const QRegularExpression setTerm(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    while (i < n) {
        const QChar c = script[i];
        // A doubled quote stays inside the string. Example: 'it''s' is copied whole as one piece.
        // An unclosed quote runs to the end of the text.
        if (c == u'\'' || c == u'"') {
            const int start = i++;
            while (i < n) {
                if (script[i] == c) {
                    if (i + 1 < n && script[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            cur += script.mid(start, i - start + 1);
            ++i;
            continue;
        }
        // Only the comment is skipped: the newline that ends it is then copied like any other
        // character.
        if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            while (i < n && script[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
            const int end = script.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            cur += u' ';
            continue;
        }
        if (script.mid(i, term.size()) == term) {
            i += term.size();
            // Example: "SET TERM ^ ;" leaves cur holding "SET TERM ^ ", so the terminator becomes
            // "^" and nothing is emitted. A later "SET TERM ; ^" switches it back.
            const auto m = setTerm.match(cur);
            if (m.hasMatch()) {
                term = m.captured(1);
                cur.clear();
            } else {
                flush();
            }
            continue;
        }
        cur += c;
        ++i;
    }
    // Text after the last terminator is still emitted as a statement.
    flush();
    return out;
}

void RunSqlScript(Connection &conn, const QString &script, const QVariantMap &params, bool inTransaction)
{
    static const QRegularExpression param(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    auto runAll = [&]() {
        for (const QString &sql : SplitSqlScript(script)) {
            // isql needs a script's COMMIT; here every statement is committed
            // on its own or by the guard around them all, and the engine's
            // own COMMIT would end that guard's transaction behind its back.
            if (sql.mid(SqlStatementStart(sql)).trimmed().compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0)
                continue;
            Statement st(conn, sql);
            auto it = param.globalMatch(sql);
            while (it.hasNext()) {
                const QString name = it.next().captured(1);
                // The whole statement text is scanned for names. A name absent from params is left
                // unbound.
                if (params.contains(name))
                    st.bind(name, params.value(name));
            }
            st.exec();
        }
    };
    // Without a transaction, statements that ran before a failure stay written.
    if (!inTransaction) {
        runAll();
        return;
    }
    // A throw from runAll leaves the function before commit().
    Transaction tr(conn);
    runAll();
    tr.commit();
}
