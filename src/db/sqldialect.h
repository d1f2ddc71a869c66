#pragma once
// What the two database kinds do differently, as one object a kind, reached
// from the connection (Connection::dialect()): the columns the server kind
// names otherwise (PLAN and RIGHT are reserved words there), key generation,
// one-row selects, the cast that reads raw bytes, exact text comparison, the
// way to keep a column off its index, how a read is cut to its first rows,
// what the engine's page cache holds and what each engine's planner does
// with an ordered or a wide read.
// Nothing outside the data layer asks which kind it talks to: it asks the
// dialect what to write.
// Parameter names stay the same on both kinds (:PLAN, :RIGHT).
#include <QString>

enum class DbKind { SQLite, FireBird };

class Dialect {
public:
    static const Dialect &of(DbKind kind);

    DbKind kind() const { return m_kind; }
    bool isServer() const { return m_kind == DbKind::FireBird; }

    // Every program user logs in to the server as an account of their own
    // (serveraccounts.h): the server checks the password and refuses what
    // the account may not do; the client compares no password of its own.
    bool usersAreServerAccounts() const { return isServer(); }

    // A column of a table by its name on this kind: the desktop kind's
    // name, but for the reserved words the server's schema avoids.
    QString columnName(const QString &table, const QString &column) const
    {
        if (!isServer())
            return column;
        if (column == QLatin1String("PLAN"))
            return QStringLiteral("OPLAN");
        if (column == QLatin1String("RIGHT")) {
            if (table == QLatin1String("FORMRIGHT"))
                return QStringLiteral("FRIGHT");
            if (table == QLatin1String("ACTIONRIGHT"))
                return QStringLiteral("ARIGHT");
        }
        return column;
    }
    // Whether the table has the column on this kind: the server account a
    // user logs in as (OUSER.SRVUSER) is kept where users are accounts alone.
    bool hasColumn(const QString &table, const QString &column) const
    {
        return usersAreServerAccounts() || table != QLatin1String("OUSER") || column != QLatin1String("SRVUSER");
    }
    QString planColumn() const { return columnName(QStringLiteral("OPERATION"), QStringLiteral("PLAN")); }
    QString formRightColumn() const { return columnName(QStringLiteral("FORMRIGHT"), QStringLiteral("RIGHT")); }
    QString actionRightColumn() const { return columnName(QStringLiteral("ACTIONRIGHT"), QStringLiteral("RIGHT")); }

    // What a select of one computed row needs after its columns: the
    // server's selects always read a table.
    QString oneRowFrom() const { return isServer() ? QStringLiteral(" FROM RDB$DATABASE") : QString(); }

    // The highest key a table has ever given, deleted rows included, as
    // column K (a table name checked by the caller; :T is bound to it). On
    // the server the table's key generator, read without moving it: what
    // every writer has taken so far, committed or not. Program users hold
    // no generator, so the server's function reads it for them. On the
    // desktop the AUTOINCREMENT mark, or MAX(ID) for a table without one,
    // whose mark sqlite_sequence does not keep; both lookups are single
    // index reads.
    QString lastKeySql(const QString &table) const
    {
        if (isServer())
            return QStringLiteral("SELECT TBX_LAST_KEY(CAST(:T AS VARCHAR(31))) AS K FROM RDB$DATABASE");
        return QStringLiteral("SELECT COALESCE(MAX(K), 0) AS K FROM (SELECT seq AS K FROM sqlite_sequence "
                              "WHERE name = :T UNION ALL SELECT MAX(ID) AS K FROM %1)")
            .arg(table);
    }
    // The same read straight from the server's generator, which only the
    // administrator may use: for a database the rights script has not
    // reached yet, which has no function to ask. Empty on the desktop.
    QString generatorKeySql(const QString &table) const
    {
        if (!isServer())
            return {};
        return QStringLiteral("SELECT GEN_ID(GEN_%1_ID, 0) AS K FROM RDB$DATABASE").arg(table);
    }
    // Whether a row that must carry its own key in another column learns
    // the key from its insert: program users cannot take a key from the
    // server's generator beforehand (only the insert's trigger draws one).
    bool keyKnownAfterInsert() const { return isServer(); }
    // The key the table's next insert takes, as column K (:T as above). The
    // server's generator moves on, so no other writer gets it; the desktop
    // file admits one writer, whose transaction the caller holds.
    QString nextKeySql(const QString &table) const
    {
        if (isServer())
            return QStringLiteral("SELECT GEN_ID(GEN_%1_ID, 1) AS K FROM RDB$DATABASE").arg(table);
        return QStringLiteral("SELECT K + 1 AS K FROM (%1)").arg(lastKeySql(table));
    }

    // "column equals the text bound to :param", exactly as passed: the
    // server compares text with trailing blanks padded away, so there the
    // lengths must agree too.
    QString sameTextCondition(const QString &column, const QString &param) const
    {
        if (!isServer())
            return QStringLiteral("%1 = :%2").arg(column, param);
        return QStringLiteral("%1 = :%2 AND CHAR_LENGTH(%1) = CHAR_LENGTH(CAST(:%2 AS VARCHAR(1024) CHARACTER SET UTF8))")
            .arg(column, param);
    }

    // A column that holds raw bytes (scrambled credentials), as an expression
    // that reads and compares them byte for byte. On the desktop kind a value
    // an older program stored as text is cast to its bytes, so it compares
    // equal to bytes bound with Statement::bindBytes and reads back without a
    // text decoder. The server kind keeps such columns as binary blobs already.
    QString rawBytesColumn(const QString &column) const
    {
        return isServer() ? column : QStringLiteral("CAST(%1 AS BLOB)").arg(column);
    }

    // The column in an expression no index serves, so the engine's planner
    // reads the table in the order it chose instead of looking rows up one
    // by one through that column's index.
    QString noIndexColumn(const QString &column) const
    {
        return isServer() ? column + QStringLiteral("+0") : u'+' + column;
    }

    // What ends an ordered read so that the engine plans it for its first
    // rows. A statement with a row limit is planned by the server that way:
    // it walks the index even where a filter (an account, a period) would
    // have it sort what the filter keeps. The limit itself is never
    // reached; the reader stops where it wants to.
    QString firstRowsPlan() const { return isServer() ? QStringLiteral("\nROWS 2147483647") : QString(); }

    // What ends a statement that gives at most `rows` rows (one at least).
    QString rowLimit(int rows) const
    {
        return (isServer() ? QStringLiteral("\nROWS %1") : QStringLiteral("\nLIMIT %1")).arg(rows < 1 ? 1 : rows);
    }

    // The same for a number of rows bound to :param, so that one text (and
    // one plan) serves every number.
    QString boundRowLimit(const QString &param) const
    {
        return (isServer() ? QStringLiteral("\nROWS :%1") : QStringLiteral("\nLIMIT :%1")).arg(param);
    }

    // The pages the connection's cache holds, as an expression of a select
    // (a subquery): the desktop engine states its cache in pages, or in
    // kibibytes when the figure is negative; the server in buffers of a page.
    QString cachePagesExpression() const
    {
        if (isServer())
            return QStringLiteral("(SELECT MON$PAGE_BUFFERS FROM MON$DATABASE)");
        return QStringLiteral("(SELECT CASE WHEN C.cache_size < 0 THEN -C.cache_size * 1024 / MAX(P.page_size, 512) "
                              "ELSE C.cache_size END FROM pragma_cache_size C, pragma_page_size P)");
    }

    // Whether the first rows of a read in date order are found sooner among
    // a window of the date index's first entries than by the engine's own
    // plan: the desktop's planner takes a selective index (an operation
    // kind's) and sorts all it finds, while the server walks the date index
    // by itself once the read has a row limit.
    bool readsFirstRowsThroughDateWindow() const { return !isServer(); }

    // Whether the engine walks an index in a statement's order only where
    // one has exactly the order's columns and direction (the server), or
    // any index led by the order's column serves (the desktop).
    bool walksOnlyExactOrderIndexes() const { return isServer(); }

    // Whether the engine's own plan is kept for a read over much of a table:
    // the server chooses between an index and a scan well enough, while the
    // desktop's planner walks an index with a row lookup per entry where a
    // scan is several times faster, so the program decides there.
    bool choosesScanItself() const { return isServer(); }

    // Whether the engine sorts a row with every column it carries, each text
    // at its declared length (the server: 10^5 wide rows make a sort of
    // gigabytes), so that a wide ordered read sorts its keys alone and joins
    // the rows to them.
    bool sortsRowsAtDeclaredWidth() const { return isServer(); }

    // Whether a day is stored as a date, which sorts as it reads (the
    // server), or as text ("yyyy-MM-dd" on the desktop), whose form a reader
    // must check before trusting the order.
    bool storesTypedDates() const { return isServer(); }

    // Whether a LIKE pattern may hold a NUL: SQLite's ends at one.
    bool likeStopsAtNul() const { return !isServer(); }
    // The character set a cast to VARCHAR must name to compare with the
    // stored texts.
    QString textCastCharset() const { return isServer() ? QStringLiteral(" CHARACTER SET UTF8") : QString(); }

    // The program's edition on this kind, as its captions name it: the
    // server kind is the network edition.
    QString editionName() const { return isServer() ? QStringLiteral("Tobrix Pro Net") : QStringLiteral("Tobrix Pro"); }
    QChar editionMark() const { return isServer() ? u'N' : u'L'; }

private:
    explicit Dialect(DbKind kind) : m_kind(kind) {}
    DbKind m_kind;
};

inline const Dialect &Dialect::of(DbKind kind)
{
    static const Dialect desktop(DbKind::SQLite), server(DbKind::FireBird);
    return kind == DbKind::FireBird ? server : desktop;
}
