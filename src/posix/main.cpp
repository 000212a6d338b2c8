// The program's entry: the platform's start-up has built the argument
// vector; the repair procedure does the rest and gives the exit status.
#include "repair.h"

#include <csignal>

int main(int argc, char* argv[])
{
    // Where nobody reads the message (tovra s.dat | true) its write fails
    // with EPIPE and the text is dropped, instead of SIGPIPE ending the run
    // with a status that hides what happened to the save. Likewise a save
    // past the file-size limit (ulimit -f): the write fails with EFBIG and
    // the run reports it, instead of SIGXFSZ ending it unreported. Ignoring
    // is no handler: Ctrl-C and faults keep the system's defaults.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    return tovra::repair(argc, argv);
}
