// Developer driver: runs the program's main job on one table without the application window.
// It grows with the program: today it checks the table and reports what the analysis stages can do.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qrdriver TABLE\n");
        return 2;
    }
    const std::filesystem::path table = argv[1];
    std::ifstream in(table, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qrdriver: cannot open %s\n", table.string().c_str());
        return 1;
    }
    std::string line;
    long long lines = 0;
    while (std::getline(in, line)) ++lines;
    std::printf("%s: %lld lines\n", table.string().c_str(), lines);
    std::printf("The analysis stages (readers, rule search, reports) are not built yet.\n");
    return 0;
}
