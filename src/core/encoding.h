#pragma once
// The three reversible text transforms that decide how user text lies in the
// database and in exchange files. Existing databases and exchange files can
// only be read with exactly these forms, so they work on bytes.
#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

// Every byte b becomes (256 - b) mod 256.
QByteArray NegateText(const QByteArray &text);

// Stored form of operation descriptions and saved description filters:
// negate the UTF-8 bytes, read them as single-byte code page characters.
void EncodeStoredText(const QString &readable, QString &stored);
void DecodeStoredText(const QString &stored, QString &readable);
QString EncodeStoredText(const QString &readable);
QString DecodeStoredText(const QString &stored);
// For a text shown to be edited again (a saved filter's description): a
// stored form that does not decode to valid UTF-8 shows as empty rather than
// as replacement characters that a save would then store.
QString DecodeStoredTextOrEmpty(const QString &stored);
// DecodeStoredText on bytes, for the exports that write them: the stored
// text given as its UTF-8 (well formed) back to the readable text's bytes
// in `readable`, before the UTF-8 check that DecodeStoredText's reading of
// them makes. Only for code page 1251 and stored characters of up to three
// bytes; false otherwise (DecodeStoredText then does it).
bool DecodeStoredUtf8(std::string_view stored, int codePage, std::string &readable);

// Single-byte code page used by the stored-text encoding: every byte maps to
// its own character and back (0x98 <-> U+0098). 1251 has a table of our own;
// other code pages go through Qt's codecs.
QString DecodeCodePage(const QByteArray &bytes, int codePage);
// A character the code page has no byte for becomes "?".
QByteArray EncodeCodePage(const QString &text, int codePage);
// The bytes only when every character has its own byte and the bytes read
// back as the text; nothing when a character would be lost.
std::optional<QByteArray> EncodeCodePageExactly(const QString &text, int codePage);
// Whether the text goes to the code page's bytes and back unchanged.
bool CodePageCarries(const QString &text, int codePage);
// The position of the first half of a surrogate pair without its other
// half (a text no UTF-8 carries); -1 for a well-formed text.
qsizetype LoneSurrogateAt(const QString &text);

// Credential scramble: keyed byte shift, in place; toStored = true gives the
// stored form.
void ShiftScramble(QByteArray &text, const QByteArray &key, bool toStored);

// Descriptions of older databases were kept in the credential scramble:
// their stored-text form, taken byte for byte (unscrambled, trimmed of codes
// below 33 at both ends, then encoded without a round trip through text, so
// invalid UTF-8 and NUL bytes survive).
QString StoredTextOfOldDescription(QByteArray scrambled);

// Rolling-key shift of credentials that travel in exchange files.
void ScrambleExchangeText(const QByteArray &text, bool toExchange, QByteArray &result);
QByteArray ScrambleExchangeText(const QByteArray &text, bool toExchange);
