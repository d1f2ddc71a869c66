// The main window fixture of the shell's tests, built into this suite too.
#include "../shell/mainformfixture.cpp"
