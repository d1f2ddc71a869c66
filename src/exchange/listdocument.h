#pragma once
#include "gridexport.h"
#include "uiseam.h"
#include "language.h"
// The list document: an HTML table that a spreadsheet program opens as a
// workbook. The journal and debt exports describe their list (caption,
// filter lines, columns, rows, closing block) and get the document's lines.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <string_view>
#include <vector>

struct TListColumn {
    QString Header; // "&nbsp;&nbsp;" for a column without a title
    int HeaderWidth = 0;
    int BodyWidth = 0;
    QString Align; // "center", "left" or "right"
};

struct TListDocument {
    QString Caption;
    std::vector<std::pair<QString, QString>> FilterLines; // label, value
    std::vector<TListColumn> Columns;
    std::vector<QStringList> Rows; // one value per column
    QStringList Closing;
};

// What heads the journal's and the debt pages' lists: the saved interval
// and the reference rows their filter keeps to (each named when its switch
// is on).
struct TListFilter {
    bool interval = false;
    QString dateFrom, dateTo; // "dd.MM.yyyy"
    bool account = false, article = false, project = false, contragent = false;
    qint64 accountId = 0, articleId = 0, projectId = 0, contragentId = 0;
};
// Sets the caption and the four filter lines (account, article, project,
// contractor). The lists differ in the English label of the article line
// only: `articleLabelEn` ("item: " or "article: "). Names are looked up in
// the database.
void SetListCaptionAndFilter(TListDocument &doc, Language language, const TListFilter &filter,
                             const QString &articleLabelEn);

// An amount cell: grouped by blanks, ',' as decimal mark, empty for 0.
QString ListAmountText(double amount);
// A number of a closing block: "1234.50", "-20.00", empty for 0.
QString ListTotalText(double amount);

// The cells of one row of a long list, written into the document as they
// are given, in column order (cells past the last column are left out,
// missing ones are empty): a text, escaped as every cell is, or the bytes
// ListCellBytes gave for a text, so that a text many rows repeat is turned
// into the file's bytes once.
class TListCells {
public:
    // Cells go into `out`, each after its column's start in `starts`.
    TListCells(QByteArray &out, const std::vector<QByteArray> &starts) : m_out(&out), m_starts(&starts) {}
    void Add(const QString &text);
    void AddBytes(std::string_view escaped);
    // An amount as ListAmountText writes it.
    void AddAmount(double amount);
    // The columns not given, empty.
    void Finish();

private:
    QByteArray *m_out;
    const std::vector<QByteArray> *m_starts;
    size_t m_next = 0;
};
// The bytes a cell of `text` holds in the file.
QByteArray ListCellBytes(const QString &text);

// ListCellBytes of texts that many rows of a long list repeat (names,
// currencies, states), each turned into bytes once and kept for the list's
// life: the view stays valid as long as the cache.
class TListCellBytesCache {
public:
    std::string_view operator()(const QString &text);

private:
    QHash<QString, QByteArray> m_bytes;
};
// The next row of a long list given cell by cell; false, and no cell, once
// there is none.
using TListCellSource = std::function<bool(TListCells &cells)>;

// Writes the document into the working folder (workingfolder.h) as it is
// formed, row by row, through the safe file write (filewrite.h), then opens
// it for the spreadsheet program. Returns the full path; a file that cannot
// be written throws FileError and the previous file stays as it was. The
// document's own rows come first, then those `more` gives (`moreCount` of
// them, cell by cell), each taken, written and let go: a long list is never held, neither
// as rows nor as bytes. Each row written is a step of `going` (of all the
// rows' count), and one more once every row is written; stopped, nothing is
// written or opened, the previous file stays as it was, and the path is
// empty. Caption, filter values and cells are user text: "&", "<", ">" and
// quotes are written as entities, so no text can break the table or act as
// markup; the spreadsheet shows them as typed, less the characters no export
// writes (XmlCharsOnly, textutil.h). Closing lines are markup of the
// caller's and go in unchanged.
// The work's progress window, when there is one, is stepped and closes once
// the file is whole (or the work stopped), before the program that opens
// the file starts, so that it never stands over that program with a Cancel
// that does nothing.
QString SaveAndOpenListCells(TListDocument &&doc, const QString &fileName, std::unique_ptr<UiProgress> progress = {},
                             const TListCellSource &more = {}, int moreCount = 0);

// The database-wait cursor of the list exports: shown while a document is
// built, back to normal before it is written or when building fails.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor() { release(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
    void release();

private:
    bool m_active = false;
};
