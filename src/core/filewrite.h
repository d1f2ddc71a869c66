#pragma once
// Writing a file so that a failure leaves the old one in place and tells the
// user why: the system's cause (no space, no permission, ...) in the
// interface language, with the full path. The bytes go to a new file beside
// the target, which is synced and renamed over the target only when whole.
#include <QByteArray>
#include <QString>
#include <stdexcept>

// A file that could not be written (or read). Its text is the message the
// user sees; command handlers show it as they show database errors
// (ShowErrorMessage).
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// A file written in pieces as its content is produced, so that no document
// is held whole in memory. Nothing is visible under the path until commit()
// has succeeded; an object destroyed without a successful commit() removes
// what it wrote, and the old file stays as it was.
class SafeFileWriter {
public:
    // Opens the new file beside the target. Throws FileError.
    explicit SafeFileWriter(const QString &path);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter &) = delete;
    SafeFileWriter &operator=(const SafeFileWriter &) = delete;

    // Appends bytes; they reach the disk in chunks. Throws FileError (the
    // new file is then removed at once).
    void write(const char *data, qsizetype size);
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }
    // The buffer of the next chunk, for writers that form their text in
    // place; call flushIfFull() after appending.
    QByteArray &buffer() { return m_buffer; }
    void flushIfFull()
    {
        if (m_buffer.size() >= kChunk)
            flush();
    }

    // Writes what is left, syncs, and puts the file in place of the target.
    // Throws FileError.
    void commit();

    const QString &path() const { return m_path; }

private:
    static constexpr qsizetype kChunk = 1 << 20;
    void flush();
    void writeOut(const char *data, qsizetype size);
    [[noreturn]] void abandon(int errorNumber);

    QString m_path;
    QByteArray m_temp;
    QByteArray m_buffer;
    int m_fd = -1;
};

// Replaces the file with the bytes. Throws FileError naming the path and
// the cause when the file cannot be written; the old file, if any, stays.
void WriteWholeFile(const QString &path, const QByteArray &bytes);

// The message for a file that could not be written, the cause taken from
// the system's error number.
QString WriteFailureMessage(const QString &path, int errorNumber);
