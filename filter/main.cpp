// Process entry of the CUPS filter tavrin-portable-printer-filter.
#include "program.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return Program::Main(args);
}
