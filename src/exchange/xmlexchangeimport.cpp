// Booking an exchange file: the document read on a thread of its own while
// its records are booked, all of them in one transaction.
#include "xmlexchange.h"
#include "xmlimportbooking.h"

#include "databasefile.h"
#include "dberror.h"
#include "filewrite.h"
#include "language.h"
#include "rights.h"
#include "statement.h"
#include "storedtable.h"
#include "transaction.h"

#include <QDir>
#include <QFile>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

using namespace XmlImport;

namespace {

// Parsing the document costs about as much as booking its rows: a second
// thread reads the file while this one books, the records handed over in
// batches through a short queue (a few thousand records in memory at
// most). The order of records and of failures stays that of one thread:
// every record read before a fault of the document is booked (and may be
// refused) before that fault is thrown. Only this thread touches the
// database.
class RecordPipe {
public:
    static constexpr size_t kBatch = 256, kBatches = 8;

    // A batch of records, and how far the file was read when it was handed.
    struct Batch {
        std::vector<TExchangeSlots> Records;
        qint64 Read = 0;
    };

    // The reading thread: false once the booking side gave up. `read`: the
    // bytes of the file read so far.
    bool put(TExchangeSlots &rec, qint64 read)
    {
        m_filling.Records.push_back(std::move(rec));
        m_filling.Read = read;
        if (m_filling.Records.size() < kBatch)
            return true;
        return hand(false);
    }
    void finish(std::exception_ptr fault, qint64 read)
    {
        m_fault = std::move(fault);
        m_filling.Read = read;
        hand(true);
    }

    // The booking thread: the next batch, empty at the end of the file.
    Batch take()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_done; });
        if (m_queue.empty()) {
            if (m_fault)
                std::rethrow_exception(m_fault);
            return {};
        }
        Batch batch = std::move(m_queue.front());
        m_queue.pop_front();
        m_changed.notify_all();
        return batch;
    }
    void abandon()
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_changed.notify_all();
    }

private:
    bool hand(bool last)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this, last] { return m_abandoned || last || m_queue.size() < kBatches; });
        if (m_abandoned)
            return false;
        if (!m_filling.Records.empty())
            m_queue.push_back(std::move(m_filling));
        m_filling = {};
        m_filling.Records.reserve(kBatch);
        m_done = last;
        m_changed.notify_all();
        return true;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_queue;
    Batch m_filling;
    std::exception_ptr m_fault;
    bool m_done = false, m_abandoned = false;
};

struct ReadingAbandoned {};

// `each` gets every record with the bytes of the file read by then.
using TRecordFeed = std::function<void(const TExchangeSlots &, qint64 read)>;

void ReadWhileBooking(QIODevice &device, const TRecordFeed &each)
{
    RecordPipe pipe;
    std::thread reader([&] {
        std::exception_ptr fault;
        try {
            ReadExchangeSlots(device, [&](TExchangeSlots &rec) {
                if (!pipe.put(rec, device.pos()))
                    throw ReadingAbandoned{};
            });
        } catch (const ReadingAbandoned &) {
        } catch (...) {
            fault = std::current_exception();
        }
        pipe.finish(fault, device.pos());
    });
    try {
        for (auto batch = pipe.take(); !batch.Records.empty(); batch = pipe.take())
            for (const TExchangeSlots &rec : batch.Records)
                each(rec, batch.Read);
    } catch (...) {
        pipe.abandon();
        reader.join();
        throw;
    }
    reader.join();
}

struct ImportStopped {};

// Books what the feed hands over, in one transaction; each record is a step
// of `going` (in KB of the file of `size` bytes).
int Book(const std::function<void(const TRecordFeed &)> &feed, qint64 size, const TProgressStep &going)
{
    Transaction tx(conn());
    ImportRun run;
    int written = 0;
    int number = 0;
    const int total = int(size >> 10);
    feed([&](const TExchangeSlots &rec, qint64 read) {
        if (going && !going(int(read >> 10), total))
            throw ImportStopped{};
        ++number;
        try {
            written += run.book(rec, number);
        } catch (const RecordError &) {
            throw;
        } catch (const RightRefused &) {
            // The user's, not the record's.
            throw;
        } catch (const ValueRefused &e) {
            // A value its column refused: the record's attribute of the
            // column's name (every OPERATION column travels as one).
            if (e.column().isEmpty())
                throw DbError(UiText(QStringLiteral("Запись %1: %2"), QStringLiteral("Record %1: %2"))
                                  .arg(number)
                                  .arg(e.text()));
            throw DbError(UiText(QStringLiteral("Запись %1, атрибут %2: %3"),
                                 QStringLiteral("Record %1, attribute %2: %3"))
                              .arg(number)
                              .arg(e.column(), e.text()));
        } catch (const DbError &e) {
            // A failure of the file or the connection is not the record's:
            // any record would have met it.
            if (e.connectionLost() || dynamic_cast<const DatabaseFileError *>(&e))
                throw;
            throw DbError(
                UiText(QStringLiteral("Запись %1: %2"), QStringLiteral("Record %1: %2")).arg(number).arg(e.text()),
                e.sql(), e.connectionLost());
        }
    });
    // The last step: every record is booked, the transaction not yet
    // committed.
    if (going && !going(total, total))
        throw ImportStopped{};
    tx.commit();
    return written;
}

} // namespace

int ImportExchangeFile(const QString &path, const TProgressStep &going)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(UiText(QStringLiteral("Не удалось открыть файл \"%1\": %2"),
                               QStringLiteral("Cannot open the file \"%1\": %2"))
                            .arg(QDir::toNativeSeparators(path), f.errorString()));
    // Records are booked as they are read; a fault further on in the file,
    // or the person stopping the import, still rolls back every one of them.
    try {
        return Book([&](const TRecordFeed &each) { ReadWhileBooking(f, each); }, f.size(), going);
    } catch (const ImportStopped &) {
        return -1;
    }
}
