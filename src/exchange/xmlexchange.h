#pragma once
#include <optional>
// The XML exchange file: operations with their reference rows by name, read
// from one database and booked into another. Plain functions: the export
// and import windows only collect the user's choices.
#include "uiseam.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <array>
#include <functional>
#include <vector>

class QIODevice;

// ---- the file's text form -------------------------------------------------

// Values travel as the UTF-8 bytes of their text, each byte read as one
// character of the installation's single-byte code page; a reader with the
// same code page gets the text back.
QString AnsiWiden(const QString &text);
// The same for bytes that are not text (credentials in their exchange
// scramble).
QString AnsiWidenBytes(const QByteArray &bytes);
// The bytes back from a document's characters; nothing when a character
// has no byte in the code page (a text written into the file by hand, an
// emoji): narrowed, it would be lost.
std::optional<QByteArray> AnsiNarrowExactly(const QString &chars);

// The 42 attributes of a record in file order (by name length, then name).
const QStringList &ExchangeAttributes();

// A debt's remainder row names the first row of its chain by that row's
// record number in the same file (1 for the file's first record): keys of
// the writing database never travel. Only such records carry the
// attribute, placed where the attribute order puts its name (after
// RATEFROM); every other record has the 42 attributes alone.
inline constexpr const char *kDebtChainAttribute = "DEBTCHAIN";
// The transfer that moved a remainder's principal to another account names
// that remainder by its record number in the same file (its outgoing leg's
// record only, placed after SUMFROM), so the import links it again; a move
// whose remainder is not in the file travels as a transfer of its own.
inline constexpr const char *kDebtMoveAttribute = "DEBTMOVE";

// Values leave out the characters XML 1.0 cannot carry (XmlCharsOnly,
// textutil.h), as every export does.

// A record as the import reads it, without a hash of its names: the value of
// each attribute the import knows (the 42, then DEBTCHAIN and DEBTMOVE) in
// its slot, all of them in one text; an attribute the record lacks reads as
// a null view, one the import does not know is left out.
class TExchangeSlots {
public:
    static constexpr int kCount = 44;
    // The slot of an attribute's name; -1 for a name the import does not know.
    static int slotOf(QStringView name);
    QStringView value(int slot) const
    {
        const Place p = m_at[size_t(slot)];
        if (p.size < 0)
            return {};
        // An attribute set to an empty text is there: not a null view.
        return p.size == 0 ? QStringView(u"") : QStringView(m_chars).mid(p.from, p.size);
    }
    // Emptied for the next record, with room for its text.
    void clear(qsizetype room);
    void set(int slot, QStringView value);

private:
    struct Place {
        qint32 from = 0, size = -1;
    };
    QString m_chars;
    std::array<Place, kCount> m_at{};
};

// The records of every OPERATION child of the document element, as slots,
// record by record as the device is read: no file is held whole. A document
// with a DTD is refused (no entity of any kind is expanded from outside); a
// malformed document throws DbError naming the line and column.
// `each` may keep the record it is handed (move from it).
void ReadExchangeSlots(QIODevice &device, const std::function<void(TExchangeSlots &)> &each);

// "export13.12.2026.xml" in the folder.
QString ExchangeFileName(const QString &folder, const QDate &day);

// ---- export ---------------------------------------------------------------

// The operations offered for export: the period (both bounds inclusive),
// one account or all (accountId <= 0), no incoming transfer legs and no
// commission rows (debt rows, whose commission flag is empty, are offered),
// by date; database errors are thrown. Held compactly, for a list of a
// million rows: a key, the indexes of a date and an account name read once
// each, and the description's UTF-8 bytes in one pool; a row's text is made
// when asked.
class TExportCandidates {
public:
    void read(const QDate &from, const QDate &to, qint64 accountId);
    void clear();
    size_t size() const { return m_ids.size(); }
    qint64 id(size_t row) const { return m_ids[row]; }
    // The highest key listed (0 for none): operations booked since the
    // list was read have higher ones.
    qint64 highestId() const { return m_highestId; }
    // "dd.MM.yyyy description, счет: account", at most 255 bytes; empty for
    // a row deleted since the read.
    QString text(size_t row) const;

    // Rows whose texts are read together, by key.
    static constexpr size_t kBatch = 128;

private:
    struct Batch {
        std::vector<QString> Texts;
        quint64 Used = 0;
    };
    const Batch &batchOf(size_t row) const;

    // The keys alone, in the file's order: 4 bytes a row. The texts of the
    // rows in sight are read by key, a few batches kept.
    std::vector<qint32> m_ids;
    qint32 m_highestId = 0;
    mutable std::vector<std::pair<size_t, Batch>> m_batches;
    mutable quint64 m_clock = 0;
};

// The operations ticked in a list of candidates, however many: every listed
// one but the keys given (after "Check all"), or those keys alone. Ticking
// all of a million rows hands over only the few left out, and the export
// walks the candidates' own read instead of a copy of every key.
struct TExportChoice {
    bool AllBut = false;
    std::vector<qint32> Keys; // ascending
    // The list's highest key: an operation booked after the list was read
    // was never offered, so "all" leaves it out.
    qint64 HighestListed = 0;
    int Count = 0; // operations chosen
    bool chosen(qint64 id) const
    {
        const bool named = id == qint32(id) && std::binary_search(Keys.begin(), Keys.end(), qint32(id));
        return AllBut ? id <= HighestListed && !named : named;
    }
};

// Writes the records of the chosen operations among the candidates into
// the day's file of the folder (replacing it), each record as it is read.
// Returns the path; a file that cannot be written throws FileError and
// leaves the old file as it was. Each record written is a step of `going`
// (of the choice's Count); stopped, nothing is written, the old file stays
// as it was, and the path is empty.
QString WriteExchangeFile(const QString &folder, const QDate &from, const QDate &to, qint64 accountId,
                          const TExportChoice &choice, const QDate &day = QDate::currentDate(),
                          const TProgressStep &going = {});

// ---- import ---------------------------------------------------------------

// An amount as the dialogs store it (StoredAmount: the same double), with
// the text conversion of its rounding left out where the value's 15
// significant digits already end within two decimals: every amount a file
// of ours carries, and the import meets millions.
double ImportedAmount(double amount);

// Reads, parses and books a file in one transaction: either every record
// with its reference rows, transfer legs, debt chains and commission rows is
// stored, or nothing is. A value that does not convert, a number its column cannot
// hold as money (more than 15 digits, or not finite once rounded), a number
// written with digit group separators, a transfer whose arriving side is
// incomplete, a debt chain link to no earlier debt record, a remainder's move
// (DEBTMOVE) naming no earlier remainder record or one an earlier move names
// already, and a kind of operation the exchange does not carry throw DbError
// naming the record and the attribute, in the interface language. Returns
// the number of OPERATION rows written. An unreadable file throws FileError,
// malformed XML and database errors DbError. Each record is a step of
// `going` (in KB of the file read), and one more once every record is
// booked, before it is committed; stopped, nothing is stored and the result
// is -1.
int ImportExchangeFile(const QString &path, const TProgressStep &going = {});
