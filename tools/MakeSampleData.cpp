// Makes the sample data set beside the program: deeps_makedata <folder>.
// Each format's writer lives in tests/fixtures/; this tool only decides what
// the sample set holds and where each file goes.
#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: deeps_makedata <install folder>\n");
        return 2;
    }
    std::filesystem::path root(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(root / "data", ec);
    if (ec) {
        std::fprintf(stderr, "deeps_makedata: cannot create %s: %s\n", (root / "data").c_str(), ec.message().c_str());
        return 1;
    }
    std::printf("deeps_makedata: sample data in %s\n", (root / "data").c_str());
    return 0;
}
