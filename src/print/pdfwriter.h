#pragma once
// A PDF file written as its pages are painted: text as the glyphs the
// layout shaped (fonts embedded once, subset, with their widths
// and the characters behind the glyphs so that the text can be searched and
// copied), borders and shades as paths. Each page's content goes to the
// file when the page ends; only the fonts' used glyphs are kept until the
// end.
#include <QColor>
#include <QGlyphRun>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class QIODevice;
class TFontTables;

// Thrown when a face cannot be embedded in the file (its licence forbids
// it, or it has no outlines): the file is not to be kept.
struct TPdfFontRefused {
    enum class Reason { Forbidden, BitmapsOnly, NoOutlines };
    QString Font; // family and style
    Reason Why = Reason::Forbidden;
};

// `v` with at most `decimals` (0 to 4) places, without trailing zeros, as
// the file's numbers are written.
void AppendPdfNumber(std::string &s, double v, int decimals = 2);

class TPdfWriter {
public:
    // Coordinates are device pixels of `dpi` from the top-left corner of
    // the paper; `out` is open for writing and outlives the writer.
    TPdfWriter(QIODevice &out, double dpi, const QString &title, const QString &creator);
    ~TPdfWriter();
    TPdfWriter(const TPdfWriter &) = delete;
    TPdfWriter &operator=(const TPdfWriter &) = delete;

    void beginPage(const QSizeF &paperPt);
    void fillRect(const QRectF &r, const QColor &color);
    void strokeRect(const QRectF &r, double penWidth);
    // The run's glyphs, its positions taken from `origin`.
    void drawGlyphs(const QGlyphRun &run, const QPointF &origin);
    void drawGlyphs(const QRawFont &font, const quint32 *glyphs, const QPointF *positions, size_t count,
                    const QPointF &origin);
    void endPage();
    // A part of the page being written that is drawn only later, in its
    // place on the page (the total of pages, known at the end): its id.
    int later();
    // Draws a part named by later() of a page already written, until
    // endLater().
    void beginLater(int id);
    void endLater();
    // Writes the fonts and the file's tables. False when a write failed
    // (then or before).
    bool finish();

private:
    struct Font;
    // The font of the face, made when the face is first drawn; throws
    // TPdfFontRefused for a face that cannot be embedded.
    Font &fontOf(const QRawFont &raw);
    static void refuseUnembeddable(const QRawFont &raw, const TFontTables &tables);
    static void askWidths(Font &f, const quint32 *glyphs, size_t count);
    void appendPaper(std::string &s) const;
    // Written to the file by the thread that owns the output...
    void output(std::string_view s);
    void outputObject(int id);
    void outputStream(int id, const std::string &dict, std::string_view data);
    void flushOut();
    int newObject();
    // ...or handed to the packer in their order while the fonts are
    // written (m_handing).
    void put(std::string_view s);
    void startObject(int id);
    void writeStream(int id, const std::string &dict, std::string data);
    void handOverText();
    void writeFont(Font &f);

    // The room the writer works in, taken from the files written before
    // and given back for the next (see Room).
    struct Room;
    void takeRoom();
    void giveBackRoom() noexcept;
    std::unique_ptr<Room> m_room;

    QIODevice &m_out;
    double m_scale; // points per device pixel
    QString m_title, m_creator;
    std::string m_buf;       // bytes not yet handed to the device
    qint64 m_offset = 0;     // of the end of m_buf in the file
    bool m_ok = true;
    std::vector<qint64> m_objects; // offset of each object, by number - 1
    std::vector<int> m_pages;      // page objects
    struct Deflater;
    std::unique_ptr<Deflater> m_deflater;
    // What a page (or a part drawn later) was drawn with, in the order it
    // was drawn: the packer writes it out as the page's content.
    struct Drawing;
    template <bool Short>
    struct GlyphRun;
    // The page's content made from a drawing, on the packer's thread.
    struct Content;
    std::unique_ptr<Content> m_content;
    // A page (or a part drawn later) to be written out, compressed and
    // written, or a stream's data to be compressed and written, and the
    // object written after it (its page), if any, and text after that.
    struct Job {
        int Stream = 0;
        std::string Dict;
        std::unique_ptr<Drawing> Drawn;
        int After = 0;
        std::string AfterText;
        std::string Data; // of a stream not drawn
    };
    static constexpr size_t kPending = 4, kWake = 2;
    static_assert(kWake <= kPending);
    void pack();
    void handOver(Job job);
    void drain();
    // The output (m_buf, m_offset, m_ok, the device, the compressor, the
    // content and the fonts' used glyphs) is the packer's while it runs,
    // the caller's once drained; the object offsets and the drawings given
    // back are shared under the mutex.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    std::vector<std::unique_ptr<Drawing>> m_spare; // written out, their room kept for the next pages
    bool m_packing = false, m_closing = false;
    bool m_handing = false; // the fonts' objects go to the packer
    Job m_handed;           // the objects written since the last one handed over
    std::thread m_packer;
    std::vector<std::unique_ptr<Font>> m_fonts;
    // The fonts by the text engine's font they were last drawn from.
    std::vector<std::pair<QRawFont, Font *>> m_drawnFrom;
    // The page being drawn.
    std::unique_ptr<Drawing> m_drawing;
    QSizeF m_paper;
    int m_later = 0; // the part of the page drawn later, or of the part being drawn
};
