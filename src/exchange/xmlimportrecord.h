#pragma once
// A record of an exchange file as the import reads it: each attribute's value
// converted to what its column stores, and refused, naming the record and the
// attribute, when it does not convert or does not fit.
#include "dberror.h"
#include "language.h"
#include "storedtable.h"
#include "textutil.h"
#include "xmlexchange.h"

#include <QDate>
#include <QString>
#include <QStringView>
#include <optional>

namespace XmlImport {

// Widths of the text columns as their description states them (the server
// kind's), read once; cut here as every other writer cuts, so a file books
// alike on both kinds. A reference book's name has one width in every book.
struct TextWidths {
    int name = ArticleTable().column(QStringLiteral("DESCRIPTION")).length;
    int unit = CurrencyTable().column(QStringLiteral("CURRUNIT")).length;
    int editDate = OperationTable().column(QStringLiteral("EDITDATE")).length;
};

const TextWidths &Widths();

// What the import knows of an attribute's name: its slot in a record and
// the OPERATION column of the same name (none for a name that is no
// column). Found once per name rather than at every read of every record:
// the import meets them a million times.
struct Attribute {
    int slot = -1;
    const StoredColumn *column = nullptr;
};

const Attribute &AttributeNamed(const char *name);
// An OPERATION column by its name, found once per name.
const StoredColumn &OperationColumn(const char *name);

// Characters with codes up to 32 go at both ends.
QStringView TrimLow(QStringView s);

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

class RecordReader {
public:
    RecordReader(const TExchangeSlots &rec, int number) : m_rec(rec), m_number(number) {}
    QString text(const char *name) const;
    // Whether the attribute is missing or holds blanks alone.
    bool empty(const char *name) const { return TrimLow(raw(name)).isEmpty(); }
    // A reference name as it is looked up and stored.
    QString name(const char *attr) const { return CutUtf8(text(attr), Widths().name); }
    QByteArray bytes(const char *name) const;

    std::optional<double> real(const char *name, const StoredColumn &column) const;
    // An OPERATION column of the same name as the attribute.
    std::optional<double> real(const char *name) const { return real(name, *AttributeNamed(name).column); }
    double requiredReal(const char *name, const StoredColumn &column) const;
    std::optional<qint64> integer(const char *name) const;
    std::optional<QDate> date(const char *name) const;
    // `largest`: the largest value the column holds, said after `why`.
    [[noreturn]] void fail(const char *name, const QString &value, const Why &why,
                           const QString &largest = {}) const;

private:
    QStringView raw(const char *name) const { return m_rec.value(AttributeNamed(name).slot); }

    const TExchangeSlots &m_rec;
    int m_number;
};

// The operations a file carries: the outgoing leg stands for its transfer,
// and commission rows travel as their parent's settings.
bool ExchangedType(qint64 type);

} // namespace XmlImport
