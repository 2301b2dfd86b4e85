// An archiver for the tests that tells what it was started with: it adds the
// signals it finds ignored (the SigIgn line of /proc/self/status) to the file that
// SIGNALS_SEEN names, sends its parent the signal that SIGNAL_PARENT numbers (when
// set), and hands over to the stand-in with its arguments.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int, char** argv) {
    if (const char* seen = std::getenv("SIGNALS_SEEN")) {
        std::ifstream status("/proc/self/status");
        std::ofstream out(seen, std::ios::app);
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigIgn:", 0) == 0) out << line << "\n";
        }
    }
    if (const char* number = std::getenv("SIGNAL_PARENT")) ::kill(::getppid(), std::atoi(number));
    ::execv(ZUM_ARCHIVER_PATH, argv);
    return 127;
}
