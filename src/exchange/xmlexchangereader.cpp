// Reading the exchange document: the records of its OPERATION elements,
// attribute by attribute into slots, as the device is read.
#include "xmlexchange.h"

#include "dberror.h"
#include "language.h"
#include "languages.h"
#include "xmlbrokenbytes.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace {

// Follows a reader's tokens, handing on the attributes of each record of an
// OPERATION element.
class RecordWalker {
public:
    using Each = std::function<void(const QXmlStreamAttributes &)>;
    // Reads the tokens the reader has; `fail` throws.
    void walk(QXmlStreamReader &r, const Each &each, const std::function<void(const QString &)> &fail)
    {
        const bool en = InterfaceLanguage() == Language::English;
        while (!r.atEnd()) {
            const auto t = r.readNext();
            if (t == QXmlStreamReader::DTD)
                fail(en ? QStringLiteral("a document type definition (DTD) is not allowed")
                        : QStringLiteral("описание типа документа (DTD) не допускается"));
            if (t == QXmlStreamReader::EntityReference)
                fail(en ? QStringLiteral("entity references are not allowed")
                        : QStringLiteral("ссылки на сущности не допускаются"));
            if (t == QXmlStreamReader::StartElement) {
                ++m_depth;
                if (m_depth == 2)
                    m_inOperation = r.name() == QLatin1String("OPERATION");
                else if (m_depth == 3 && m_inOperation) {
                    ++m_records;
                    each(r.attributes());
                }
            } else if (t == QXmlStreamReader::EndElement) {
                if (m_depth == 2)
                    m_inOperation = false;
                --m_depth;
            }
        }
    }
    int records() const { return m_records; }
    bool inOperation() const { return m_depth == 2 && m_inOperation; }

private:
    int m_depth = 0, m_records = 0;
    bool m_inOperation = false;
};

[[noreturn]] void FailAt(qint64 line, qint64 column, const QString &why)
{
    throw DbError(UiText(QStringLiteral("Ошибка в файле обмена (строка %1, позиция %2): %3"),
                         QStringLiteral("Error in the exchange file (line %1, column %2): %3"))
                      .arg(line)
                      .arg(column)
                      .arg(why));
}

// The reader tells bytes that are no UTF-8 where its decoding had reached,
// not where they sit: the file is read again up to them, so the refusal
// names their line and column, and the record and attribute they are in.
// Nothing when the device cannot be read again or holds no such bytes.
std::optional<QString> BrokenBytesRefusal(QIODevice &device, qint64 &line, qint64 &column)
{
    QXmlStreamReader prefix;
    RecordWalker walker;
    const auto ignore = [](const QString &) {};
    const auto broken = FindBrokenUtf8(device, [&](QByteArrayView bytes) {
        prefix.addData(bytes.toByteArray());
        walker.walk(prefix, [](const QXmlStreamAttributes &) {}, ignore);
    });
    if (!broken)
        return std::nullopt;
    line = broken->line;
    column = broken->column;
    const bool en = InterfaceLanguage() == Language::English;
    QString where;
    if (broken->tag == QLatin1String("RECORD") && walker.inOperation()) {
        where = (en ? QStringLiteral("record %1") : QStringLiteral("запись %1")).arg(walker.records() + 1);
        if (!broken->attribute.isEmpty())
            where += (en ? QStringLiteral(", attribute %1") : QStringLiteral(", атрибут %1")).arg(broken->attribute);
        where += QStringLiteral(": ");
    }
    return where + (en ? QStringLiteral("the bytes %1 are no text in the file's encoding (UTF-8)")
                       : QStringLiteral("байты %1 не являются текстом в кодировке файла (UTF-8)"))
                           .arg(HexBytes(broken->bytes));
}

bool IsEncodingError(const QXmlStreamReader &r)
{
    // The reader's own words for it (in whatever language Qt speaks).
    return r.error() == QXmlStreamReader::NotWellFormedError &&
           r.errorString() == QCoreApplication::translate("QXmlStream", "Encountered incorrectly encoded content.");
}

} // namespace

namespace {

void ReadRecordAttributes(QIODevice &device, const RecordWalker::Each &each)
{
    QXmlStreamReader r(&device);
    RecordWalker walker;
    const auto fail = [&](const QString &why) { FailAt(r.lineNumber(), r.columnNumber(), why); };
    walker.walk(r, each, fail);
    if (!r.hasError())
        return;
    if (IsEncodingError(r)) {
        qint64 line = 0, column = 0;
        if (const auto why = BrokenBytesRefusal(device, line, column))
            FailAt(line, column, *why);
    }
    fail(r.errorString());
}

// The names of the slots: the file's attributes, then the links.
const std::array<QString, TExchangeSlots::kCount> &SlotNames()
{
    static const auto names = [] {
        std::array<QString, TExchangeSlots::kCount> n;
        const QStringList &file = ExchangeAttributes();
        for (qsizetype i = 0; i < file.size(); ++i)
            n[size_t(i)] = file[i];
        n[TExchangeSlots::kCount - 2] = QString::fromLatin1(kDebtChainAttribute);
        n[TExchangeSlots::kCount - 1] = QString::fromLatin1(kDebtMoveAttribute);
        return n;
    }();
    return names;
}

} // namespace

int TExchangeSlots::slotOf(QStringView name)
{
    const auto &names = SlotNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    return -1;
}

void TExchangeSlots::clear(qsizetype room)
{
    m_chars.resize(0);
    m_chars.reserve(room);
    m_at.fill(Place{});
}

void TExchangeSlots::set(int slot, QStringView value)
{
    m_at[size_t(slot)] = {qint32(m_chars.size()), qint32(value.size())};
    m_chars.append(value);
}

void ReadExchangeSlots(QIODevice &device, const std::function<void(TExchangeSlots &)> &each)
{
    const auto &names = SlotNames();
    TExchangeSlots rec;
    ReadRecordAttributes(device, [&](const QXmlStreamAttributes &attributes) {
        qsizetype room = 0;
        for (const QXmlStreamAttribute &a : attributes)
            room += a.value().size();
        rec.clear(room);
        for (qsizetype i = 0; i < attributes.size(); ++i) {
            // A file of ours has every attribute where the writer's order
            // puts it (after a link, one further on): tried first.
            const QStringView name = attributes[i].qualifiedName();
            int slot = -1;
            for (const qsizetype guess : {i, i - 1})
                if (slot < 0 && guess >= 0 && guess < TExchangeSlots::kCount - 2 && names[size_t(guess)] == name)
                    slot = int(guess);
            if (slot < 0)
                slot = TExchangeSlots::slotOf(name);
            if (slot >= 0)
                rec.set(slot, attributes[i].value());
        }
        each(rec);
    });
}
