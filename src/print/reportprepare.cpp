/*
 * Turns a parsed template and a data source into the rows of a prepared report. Page header,
 * footer and static bands are worked out at once, and a table becomes one row per record, or, when
 * its data set is read as laid out, a single TableRecords row whose records TRecordTexts formats
 * when asked. A name is answered first by the reserved names, then by the source's GetValue event,
 * then by the data set's Field on the cursor's record, and an unanswered name throws UnknownName.
 * FormatReportValue turns each answer into text according to its placeholder's format.
 */
#include "pagelayout.h"
#include "pagemarks.h"
#include "printreport.h"
#include "numbers.h"
#include "textutil.h"

#include <QDate>
#include <QDateTime>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// -1 both for a data set never set and for one set back to no record, as Preparer does after each
// record.
int TReportCursor::Record(const QString &dataSet) const
{
    const auto it = m_records.find(dataSet);
    return it == m_records.end() ? -1 : it->second;
}

// ---- Values ------------------------------------------------------------------------

namespace {

// Numbers and bools convert directly and texts are left to ParseNumber. Any other type gives
// nothing, so callers fall back to the value's plain text.
std::optional<double> asNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return v.toDouble();
    case QMetaType::QString:
        return ParseNumber(v.toString());
    default:
        return std::nullopt;
    }
}

// Whole numbers below 1e15 print without a fraction (3.0 gives "3"). Others print with ten
// decimals, trimmed: 2.5 gives "2.5000000000" and then "2.5", and -1e-11 gives "-0.0000000000",
// then "-0", then "0".
QString plainNumber(double d)
{
    if (!std::isfinite(d))
        return QString::number(d);
    if (std::fabs(d) < 1e15 && d == std::trunc(d))
        return QString::number(qint64(d));
    QString s = QString::number(d, 'f', 10);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QDate asDate(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    // Only the first ten characters are read as yyyy-MM-dd, so a text with a time after the date
    // still yields its date. Anything else is left to DateFromText.
    const QString s = v.toString().trimmed();
    QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = DateFromText(s);
    return d;
}

} // namespace

QString FormatReportValue(const QVariant &value, const TTextPiece &piece)
{
    // A null or invalid value prints as nothing under every format, so even Money shows no "0.00"
    // for it.
    if (!value.isValid() || value.isNull())
        return {};
    using F = TTextPiece::Format;
    switch (piece.Fmt) {
    case F::Money:
    case F::MoneyOrBlank:
    case F::Fixed: {
        const std::optional<double> d = asNumber(value);
        // A value that is not a number prints as its own text, unformatted.
        if (!d)
            return value.toString();
        if (piece.Fmt == F::Fixed)
            return FormatFixed(*d, piece.Decimals);
        const QString s = FormatGrouped(*d);
        // An empty result from FormatGrouped becomes "0.00" under Money and stays blank under
        // MoneyOrBlank.
        return s.isEmpty() && piece.Fmt == F::Money ? QStringLiteral("0.00") : s;
    }
    case F::Date: {
        const QDate d = asDate(value);
        return d.isValid() ? DateText(d) : value.toString();
    }
    case F::Default:
        break;
    }
    // Default format: dates as DateText, date-times with seconds, floating values through
    // plainNumber, bools as 1 or 0.
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return DateText(value.toDate());
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        return plainNumber(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

QString TReportRecords::Text(int column, const TTextPiece &piece)
{
    return FormatReportValue(Value(column), piece);
}

// ---- Preparing -------------------------------------------------------------------------

namespace {

// Also serves TRecordTexts, which builds one without a progress step and uses record(), asked(),
// reserved() and stand() directly.
class Preparer {
public:
    Preparer(const TReportTemplate &tpl, const TReportSource &source, TProgressStep going)
        : m_tpl(tpl), m_source(source), m_going(std::move(going))
    {
    }

    TPreparedReport run()
    {
        TPreparedReport rep;
        // The template is copied into the report, so each row's Block indexes rep.Template.Body.
        rep.Template = m_tpl;
        // The moment is taken once, so every DATE and TIME in the report, including laid-out
        // records formatted later, shows the same value.
        const QDateTime now = QDateTime::currentDateTime();
        rep.PrintDate = DateText(now.date());
        rep.PrintTime = now.time().toString(QStringLiteral("hh:mm"));
        m_date = rep.PrintDate;
        m_time = rep.PrintTime;

        // Every table's data set is checked before any text is worked out, so this error comes
        // before any event is called.
        for (const TTemplateBlock &b : m_tpl.Body)
            if (b.Kind == TTemplateBlock::Type::Table && !m_source.DataSets.count(b.DataSet))
                throw TPrintError(TPrintError::Kind::UnknownDataSet, m_tpl.File,
                                  QStringLiteral("data set \"%1\" (line %2)").arg(b.DataSet).arg(b.Line), b.Line);

        // Header and footer rows carry the special block numbers in place of a body index.
        staticRows(rep.Template.PageHeader, kPageHeaderBlock, rep.PageHeader);
        staticRows(rep.Template.PageFooter, kPageFooterBlock, rep.PageFooter);
        for (size_t i = 0; i < rep.Template.Body.size(); ++i) {
            const TTemplateBlock &b = rep.Template.Body[i];
            if (b.Kind == TTemplateBlock::Type::Band) {
                const size_t first = rep.Body.size();
                staticRows(b.Rows, int(i), rep.Body);
                // A heading band stays on the page of the table under it.
                const bool tableNext = i + 1 < rep.Template.Body.size() &&
                                       rep.Template.Body[i + 1].Kind == TTemplateBlock::Type::Table;
                for (size_t r = first; r < rep.Body.size(); ++r)
                    rep.Body[r].KeepWithNext = tableNext;
            } else {
                table(b, int(i), rep.Body);
            }
        }
        // TRecordTexts is made only when some table is read as laid out; otherwise Records stays
        // empty and RecordRow must not be called.
        for (const TPreparedRow &r : rep.Body)
            if (r.Type == TPreparedRow::Kind::TableRecords) {
                rep.Records = std::make_shared<TRecordTexts>(m_tpl, m_source, m_date, m_time);
                break;
            }
        return rep;
    }

    // The texts of one record of a table, its data set standing on it.
    TPreparedRow record(const TTemplateBlock &b, int block, int r)
    {
        // The cursor stands on record r so GetValue and Field see it. It is set back to -1
        // afterwards, so texts worked out later see no record of this data set.
        m_cursor.Set(b.DataSet, r);
        TPreparedRow row;
        row.Type = TPreparedRow::Kind::TableRow;
        row.Block = block;
        for (const TTemplateCell &c : b.Columns)
            row.Cells << eval(c.Content, b.DataSet, c.Line);
        m_cursor.Set(b.DataSet, -1);
        return row;
    }

    void setMoment(const QString &date, const QString &time)
    {
        m_date = date;
        m_time = time;
    }

    // A reserved name of the layer itself: its text (the page numbers as
    // marks); nothing for any other name.
    std::optional<QString> reserved(const QString &name) const
    {
        if (name == QLatin1String("PAGE"))
            return QString(kPageMark);
        if (name == QLatin1String("PAGES"))
            return QString(kPagesMark);
        if (name == QLatin1String("DATE"))
            return m_date;
        if (name == QLatin1String("TIME"))
            return m_time;
        return std::nullopt;
    }

    // A name's text asked of the get-value event, then of the data set on
    // its current record.
    QString asked(const TTextPiece &p, const QString &dataSet, int line)
    {
        std::optional<QVariant> v;
        // GetValue is asked first and wins over the data set's fields. Static texts pass an empty
        // data set, so only GetValue can answer them.
        if (m_source.GetValue)
            v = m_source.GetValue(p.Text, m_cursor);
        if (!v && !dataSet.isEmpty()) {
            const TReportDataSet &ds = m_source.DataSets.at(dataSet);
            if (ds.Field)
                v = ds.Field(m_cursor.Record(dataSet), p.Text);
        }
        if (!v)
            throw TPrintError(TPrintError::Kind::UnknownName, m_tpl.File,
                              QStringLiteral("[%1] (line %2)").arg(p.Text).arg(line), line);
        return FormatReportValue(*v, p);
    }

    void stand(const QString &dataSet, int record) { m_cursor.Set(dataSet, record); }

private:
    QString eval(const TTextExpr &expr, const QString &dataSet, int line)
    {
        QString out;
        // Order per piece: literal text, then a reserved name, then asked(). A reserved name
        // therefore never reaches GetValue.
        for (const TTextPiece &p : expr) {
            if (!p.IsName) {
                out += p.Text;
                continue;
            }
            if (const std::optional<QString> r = reserved(p.Text)) {
                out += *r;
                continue;
            }
            out += asked(p, dataSet, line);
        }
        return out;
    }

    void staticRows(const std::vector<TTemplateRow> &rows, int block, std::vector<TPreparedRow> &out)
    {
        for (size_t i = 0; i < rows.size(); ++i) {
            const TTemplateRow &r = rows[i];
            TPreparedRow p;
            p.Block = block;
            p.RowIndex = int(i);
            // A row without cells is a <space/> row and keeps only its height.
            if (r.Cells.empty()) {
                p.Type = TPreparedRow::Kind::Space;
                p.Space = r.Space;
            } else {
                p.Type = TPreparedRow::Kind::Static;
                for (const TTemplateCell &c : r.Cells)
                    p.Cells << eval(c.Content, {}, c.Line);
            }
            out.push_back(std::move(p));
        }
    }

    void table(const TTemplateBlock &b, int block, std::vector<TPreparedRow> &out)
    {
        // The cursor is reset so header titles and the empty text see no record.
        m_cursor.Set(b.DataSet, -1);
        if (b.HeaderMode != TTemplateBlock::Header::None) {
            TPreparedRow h;
            h.Type = TPreparedRow::Kind::TableHeader;
            h.Block = block;
            for (const TTemplateCell &c : b.Columns)
                h.Cells << eval(c.Title, {}, c.Line);
            out.push_back(std::move(h));
        }
        const TReportDataSet &ds = m_source.DataSets.at(b.DataSet);
        // A data set without Count counts as empty.
        const int count = ds.Count ? ds.Count() : 0;
        // For a laid-out table the first record is worked out and discarded, only to raise
        // UnknownName early. Then one TableRecords row stands for all count records.
        if (ds.AsLaidOut && count > 0) {
            // A name nobody answers is found here, on the first record,
            // rather than pages later.
            record(b, block, 0);
            TPreparedRow all;
            all.Type = TPreparedRow::Kind::TableRecords;
            all.Block = block;
            all.Records = count;
            out.push_back(std::move(all));
        }
        for (int r = 0; r < count && !ds.AsLaidOut; ++r) {
            // A progress step that returns false stops preparing with TPrintStopped.
            if (m_going && !m_going(r, count))
                throw TPrintStopped{};
            out.push_back(record(b, block, r));
        }
        // The empty text is printed only when there are no records and the template gives one.
        if (count == 0 && !b.Empty.empty()) {
            TPreparedRow e;
            e.Type = TPreparedRow::Kind::TableEmpty;
            e.Block = block;
            e.Cells << eval(b.Empty, {}, b.Line);
            out.push_back(std::move(e));
        }
    }

    const TReportTemplate &m_tpl;
    const TReportSource &m_source;
    const TProgressStep m_going;
    TReportCursor m_cursor;
    QString m_date, m_time;
};

} // namespace

// The source and template of a prepared report whose records are read as
// laid out: the texts of a record are asked for when its page is. A table
// whose data set offers a reader has the names of its cells looked up
// once: its records' texts are then made from the reader's columns, and
// only the names the reader leaves are asked record by record.
class TRecordTexts {
public:
    // The preparer gets no progress step and the prepared report's moment, so records formatted
    // later show the same DATE and TIME.
    TRecordTexts(const TReportTemplate &tpl, const TReportSource &source, const QString &date, const QString &time)
        : m_tpl(tpl), m_source(source), m_preparer(m_tpl, m_source, {})
    {
        m_preparer.setMoment(date, time);
    }

    // A walk through the records in order begins: its number, for row().
    int beginWalk() { return ++m_walks; }

    void endWalk(int walk)
    {
        // Only tables read by this walk end it. Walk goes back to 0, so later reads no longer
        // count as in order.
        for (auto &[block, t] : m_tables)
            if (t.Reader && t.Walk == walk) {
                t.Walk = 0;
                t.Reader->EndWalk();
            }
    }

    // The texts of a record; `walk`: the walk asking (0: none).
    TPreparedRow row(int block, int record, int walk)
    {
        const TTemplateBlock &b = m_tpl.Body[size_t(block)];
        Table &t = table(block);
        // Without a reader, every name of every record is asked through Preparer::record.
        if (!t.Reader)
            return m_preparer.record(b, block, record);
        // Records in order within a walk may come from one read of the
        // list; a walk starts at the first record.
        if (walk && record == 0)
            t.Walk = walk;
        // A read counts as in order only within the walk and at record 0 or the one after the
        // last. Example: walk 3 reads 0, 1 and 2, all in order; then 5 is not and Last stays 2, so
        // a later 3 is in order again.
        const bool walked = walk && t.Walk == walk && (record == 0 || record == t.Last + 1);
        if (walked)
            t.Last = record;
        // The second argument tells the reader whether this read follows the walk's previous one.
        t.Reader->Read(record, walked);
        // Only the names left to the get-value event ask where the table stands.
        if (t.Asks)
            m_preparer.stand(b.DataSet, record);
        TPreparedRow row;
        row.Type = TPreparedRow::Kind::TableRow;
        row.Block = block;
        row.Cells.reserve(qsizetype(t.Cells.size()));
        for (size_t c = 0; c < t.Cells.size(); ++c) {
            QString out;
            for (const Piece &p : t.Cells[c]) {
                switch (p.Type) {
                case Piece::Kind::Text: out += p.Src->Text; break;
                case Piece::Kind::Fixed: out += p.Fixed; break;
                case Piece::Kind::Column: out += t.Reader->Text(p.Column, *p.Src); break;
                // Asked pieces report errors with the column's line in the template.
                case Piece::Kind::Asked: out += m_preparer.asked(*p.Src, b.DataSet, b.Columns[c].Line); break;
                }
            }
            row.Cells.append(std::move(out));
        }
        if (t.Asks)
            m_preparer.stand(b.DataSet, -1);
        return row;
    }

private:
    // A piece of a cell's text as worked out for every record.
    struct Piece {
        // Text is a literal, Fixed is a reserved name worked out once, Column is read from the
        // reader, and Asked goes to the get-value event per record.
        enum class Kind { Text, Fixed, Column, Asked };
        Kind Type = Kind::Text;
        // Points into the TRecordTexts' own template copy, which lives as long as the piece does.
        const TTextPiece *Src = nullptr;
        QString Fixed; // a reserved name's text
        int Column = -1;
    };
    struct Table {
        std::unique_ptr<TReportRecords> Reader;
        std::vector<std::vector<Piece>> Cells;
        int Walk = 0;  // the walk reading its records in order
        int Last = -1; // the record that walk read last
        bool Asks = false; // a name is asked of the get-value event
    };

    // Built on first use and kept, so names are resolved once per table. With no Records callback,
    // or a null reader, Reader stays empty and row() falls back.
    Table &table(int block)
    {
        const auto known = m_tables.find(block);
        if (known != m_tables.end())
            return known->second;
        Table &t = m_tables[block];
        const TTemplateBlock &b = m_tpl.Body[size_t(block)];
        const TReportDataSet &ds = m_source.DataSets.at(b.DataSet);
        if (!ds.Records)
            return t;
        t.Reader = ds.Records();
        if (!t.Reader)
            return t;
        for (const TTemplateCell &c : b.Columns) {
            std::vector<Piece> &cell = t.Cells.emplace_back();
            for (const TTextPiece &tp : c.Content) {
                Piece p;
                p.Src = &tp;
                if (tp.IsName) {
                    // Reserved names are fixed here; DATE and TIME do not change within a report.
                    if (std::optional<QString> r = m_preparer.reserved(tp.Text)) {
                        p.Type = Piece::Kind::Fixed;
                        p.Fixed = std::move(*r);
                    } else if ((p.Column = t.Reader->Column(tp.Text)) >= 0) {
                        p.Type = Piece::Kind::Column;
                    } else {
                        p.Type = Piece::Kind::Asked;
                        t.Asks = true;
                    }
                }
                cell.push_back(std::move(p));
            }
        }
        return t;
    }

    // Declared before m_preparer, which holds references to these copies and is built after them.
    const TReportTemplate m_tpl;
    const TReportSource m_source;
    Preparer m_preparer;
    std::map<int, Table> m_tables;
    int m_walks = 0;
};

TPreparedReport PrepareReport(const TReportTemplate &tpl, const TReportSource &source, const TProgressStep &going)
{
    return Preparer(tpl, source, going).run();
}

TPreparedRow RecordRow(const TPreparedReport &report, int block, int record, int walk)
{
    // Valid only when the report has a TableRecords row, since otherwise Records is empty.
    return report.Records->row(block, record, walk);
}

int BeginRecordWalk(const TPreparedReport &report)
{
    // Walk numbers start at 1, and 0 means "no walk" to row().
    return report.Records->beginWalk();
}

void EndRecordWalk(const TPreparedReport &report, int walk)
{
    report.Records->endWalk(walk);
}
