// TovrinVPN: the program the user starts. It knows libApp only by file name
// and by the one entry point it resolves at run time.

#include "host/host_main.h"

int main(int argc, char *argv[])
{
    return tovrin::runHost(argc, argv);
}
