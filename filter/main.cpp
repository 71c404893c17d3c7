// Process entry of the CUPS filter tavrin-portable-printer-filter.
#include <string>
#include <vector>

#include "program.h"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return Program::Main(args);
}
