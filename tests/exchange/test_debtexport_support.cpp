// The main window fixture of the journal's tests and the debt rows of the
// debt tests, built into this suite too.
#include "../journal/mainformfixture.cpp"
#include "../debts/debttestutil.cpp"
