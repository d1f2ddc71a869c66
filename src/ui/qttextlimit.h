#pragma once
// Text fields hold no more than their column stores. The limit counts what
// is stored: bytes of UTF-8 (a description in the stored-text encoding takes
// one stored character per byte). The field refuses what would pass the
// limit while the user types, and a longer pasted or dropped text is not
// taken (never cut) and the user is told so, through the UI seam, naming the
// field and its limit: nothing goes missing in silence.
class QLineEdit;

// Keeps what the user types within maxBytes of UTF-8. Replaces a validator
// the field had. A text set from code (a stored value) is never cut: shown
// whole and may be edited within its own length, so a value the user did
// not touch reads back exactly as it was stored. maxCharacters, when above
// 0, limits the characters typed as well.
void LimitTextBytes(QLineEdit *field, int maxBytes, int maxCharacters = 0);
