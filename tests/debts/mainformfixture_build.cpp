// The main window fixture of the journal's tests, built into this suite too.
#include "../journal/mainformfixture.cpp"
