// Writes monsters.txt, objects.txt and other.txt of every catalogue tile
// (1,300 tiles) into a folder, for the checks that are not written in C++:
//
//   catalogue_files DIR [COLOURS]      (default 16 colours)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalogue.h"

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fputs("usage: catalogue_files DIR [COLOURS]\n", stderr);
        return 2;
    }
    const int colours = argc == 3 ? std::atoi(argv[2]) : 16;
    if (colours < 2 || colours > 62) {
        std::fputs("catalogue_files: COLOURS must be 2 to 62\n", stderr);
        return 2;
    }
    const char *const sets[] = {"monsters.txt", "objects.txt", "other.txt"};
    for (int set = 1; set <= 3; set++) {
        const std::string path = std::string(argv[1]) + "/" + sets[set - 1];
        const std::string text = testutil::catalogue_file(set, colours);
        std::FILE *f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
