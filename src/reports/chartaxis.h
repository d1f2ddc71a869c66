#pragma once
// The value axis of a chart marked at round numbers: a step of 1, 2 or 5
// times a power of ten and a range that begins and ends on a mark, so the
// marks read 0, 500 000 000, 1 000 000 000 instead of the raw extremes.

struct TAxisScale {
    double Min = 0;
    double Max = 1;
    double Step = 1;
    int Decimals = 0; // enough to tell neighbouring marks apart
};

// A scale that holds lo..hi (lo <= hi) with at most maxMarks intervals.
TAxisScale RoundAxisScale(double lo, double hi, int maxMarks = 8);

// A scale for bars from lo to hi (lo <= 0 <= hi) drawn on a plot `height`
// pixels tall that leaves at least `above` pixels over the highest bar and
// `below` pixels under the lowest (room for their values); zero stays the
// bottom when no bar is below it, and the step is that of the bars alone
// unless more than twice maxMarks intervals would crowd the axis. False when
// the plot is too low for that room; the scale then only holds the bars.
bool RoomyAxisScale(double lo, double hi, double height, double above, double below, TAxisScale &scale,
                    int maxMarks = 8);

#include <QString>

// A mark of the value axis as the program writes amounts: digits grouped in
// threes ("500 000 000"), "0" for zero.
QString AxisMarkText(double value, int decimals);

// Every how many bars a date label stands so that neighbouring labels keep
// a gap: 1 when each bar's slot holds a label, else the smallest step of
// 2, 3, 5, 7, 10, 14, 15, 20, 30 or a multiple of 30 days that does.
int DateLabelStep(double slotWidth, double labelWidth);
