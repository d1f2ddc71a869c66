// The main window fixture of the shell's tests and the debt rows of the
// debts' tests, built into this suite too.
#include "../debts/debttestutil.cpp"
#include "../shell/mainformfixture.cpp"
