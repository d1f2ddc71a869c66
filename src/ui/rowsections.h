#pragma once
// Room for a grid's rows made once, when its list knows how many rows are
// coming, instead of the view growing it as they go in.
class QTableView;
class TGridModel;

// The grid's vertical header keeps a section a row in one array that
// doubles as rows go in. Each doubling at millions of rows moves the array
// (glibc remaps it), and the header's next pass over moved memory costs
// about 13 ns a row on some virtual machines: a turn of 55-110 ms at 4-8
// million rows. With room for every row made while the list holds few,
// nothing moves, and the rows' memory is first touched a step at a time as
// they go in. Call once the grid has the model; a Qt this was not written
// for changes nothing.
void MakeRoomForComingRows(QTableView &grid, TGridModel &model);
