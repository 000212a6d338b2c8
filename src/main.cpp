// The program's entry: the platform's start-up has built the argument
// vector; the repair procedure does the rest and gives the exit status.
#include "repair.h"

int main(int argc, char* argv[])
{
    return tovra::repair(argc, argv);
}
