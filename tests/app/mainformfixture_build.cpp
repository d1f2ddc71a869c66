// The main window fixture of the journal's tests and the debt rows of the
// debts' tests, built into this suite too.
#include "../debts/debttestutil.cpp"
#include "../journal/mainformfixture.cpp"
