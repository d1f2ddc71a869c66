// The main window fixture of the shell's tests and the debt rows of the
// debt tests, built into this suite too.
#include "../shell/mainformfixture.cpp"
#include "../debts/debttestutil.cpp"
