#pragma once
// The moves of debt remainders booked before the transfer carried its
// remainder's key (REMAINDERID): found once, when a database gets the
// column, by the values the partial repayment wrote them with.

// Links each remainder on another account than the row it continues to the
// one transfer that matches its move exactly: the outgoing leg on the pay
// date, from the repaid row's account to the remainder's (our debt: back),
// in the debt's currency, the remainder's principal on both legs within a
// cent, booked after the remainder, and no other remainder matching it.
// Where none or several match, nothing is linked: those transfers stay
// transfers of their own. Runs inside the caller's transaction, on either
// kind, once the column exists.
void LinkRemainderMoves();
