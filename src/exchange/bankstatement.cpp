/*
 * Splits statement bytes into lines, decodes each line in the code page, and collects the
 * key=value fields of each document section into a TBankDocument. Lines outside a section are
 * skipped. A document is stored only when its end marker is read, so a section left open at the
 * end of the content is dropped. ReadBankStatementFile reads a whole file and hands it to the
 * parser.
 */
#include "bankstatement.h"

#include "dberror.h"
#include "encoding.h"
#include "programsettings.h"
#include "textutil.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Takes the text after the first '='. A line with no '=' gives indexOf −1, so mid(0) keeps the
// whole line.
QString Value(const QString &line)
{
    return CutUtf8(line.mid(line.indexOf(u'=') + 1), 255);
}

} // namespace

std::vector<TBankDocument> ParseBankStatement(const QByteArray &content, int codePage)
{
    std::vector<TBankDocument> docs;
    TBankDocument cur;
    bool open = false;
    qsizetype pos = 0;
    while (pos < content.size()) {
        // The last line is read even without a trailing newline; a final '\r' is dropped, so CRLF
        // files decode the same as LF files.
        qsizetype end = content.indexOf('\n', pos);
        if (end < 0)
            end = content.size();
        QByteArray raw = content.mid(pos, end - pos);
        pos = end + 1;
        if (raw.endsWith('\r'))
            raw.chop(1);
        // One byte is one character in the statement's code page.
        const QString line = DecodeCodePage(raw.left(255), codePage);

        // A new start marker clears the current fields, so a section that was never closed is
        // lost.
        if (line.startsWith(QStringLiteral("СекцияДокумент"))) {
            open = true;
            cur = {};
        }
        // The end marker pushes the current fields whether or not a start was seen, so an end
        // marker alone adds an empty document.
        if (line.startsWith(QStringLiteral("КонецДокумента"))) {
            docs.push_back(cur);
            cur = {};
            open = false;
        }
        if (!open)
            continue;
        if (line.startsWith(QStringLiteral("ВидОплаты"))) {
            // The kind is decided by the last two characters; any other code leaves Kind empty.
            const QString tail = line.right(2);
            if (tail == QLatin1String("01"))
                cur.Kind = QStringLiteral("Платежное поручение");
            else if (tail == QLatin1String("02"))
                cur.Kind = QStringLiteral("Платежное требование");
        } else if (line.startsWith(QStringLiteral("Номер="))) {
            cur.Number = Value(line);
        } else if (line.startsWith(QStringLiteral("Дата="))) {
            cur.Date = Value(line);
        } else if (line.startsWith(QStringLiteral("Сумма="))) {
            cur.Sum = Value(line);
        } else if (line.startsWith(QStringLiteral("НазначениеПлатежа="))) {
            cur.Purpose = Value(line);
        } else if (line.startsWith(QStringLiteral("Плательщик1="))) {
            cur.Payer = Value(line);
        } else if (line.startsWith(QStringLiteral("Получатель1="))) {
            cur.Payee = Value(line);
        }
    }
    return docs;
}

bool IsStatementPath(const QString &path)
{
    return path.endsWith(QLatin1String("txt"), Qt::CaseSensitive);
}

std::optional<std::vector<TBankDocument>> ReadBankStatementFile(const QString &path)
{
    const QFileInfo info(path);
    // No file, or a folder, gives nullopt; only a failed open throws.
    if (!info.exists() || info.isDir())
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(
            UiText(QStringLiteral("Не удалось открыть файл \"%1\": %2"), QStringLiteral("Cannot open \"%1\": %2"))
                .arg(path, f.errorString()));
    const QByteArray content = f.readAll();
    return ParseBankStatement(content, programSettings().codePage);
}
