// Writes the fuzzers' seed corpora from the project's own fixtures and,
// when a folder of real files is given (the shared corpus, read where it
// lies, never copied into the repository), from every .ico, .cur and .ani
// file in it: DIR/load (each file behind the two option bytes of the load
// target), DIR/info, DIR/check and DIR/describe (the files as they are), DIR/png (the PNG
// images inside all those files, and libpng's files of every colour type
// and depth), and a PNG stream of the most inflating a megabyte can ask
// for, alone and shared by the entries of an icon.
//
//   make_seeds DIR [REAL_FILES]
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fixtures/audit.h"
#include "tests/fixtures/fixtures.h"
#include "tests/kit/builder.h"
#include "tests/kit/png_oracle.h"

namespace {

bool write(const std::string& path, const kit::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

bool is_icon_file(const std::string& name) {
    std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".ico" || ext == ".cur" || ext == ".ani";
}

// Every icon file under `root`, as fixtures named after their path below it.
void real_files(const std::string& root, const std::string& below, std::vector<kit::Fixture>* out) {
    DIR* d = opendir((root + below).c_str());
    if (d == nullptr) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = root + below + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            real_files(root, below + "/" + name, out);
        } else if (is_icon_file(name)) {
            std::ifstream in(path, std::ios::binary);
            kit::Fixture fx;
            fx.name = "real" + below + "/" + name;
            std::replace(fx.name.begin(), fx.name.end(), '/', '-');
            fx.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            out->push_back(fx);
        }
    }
}

// Each PNG stream in a file, from its signature to the end of its IEND (or
// of the file); -1 when one cannot be written.
int write_pngs(const std::string& dir, const std::string& name, const kit::Bytes& file) {
    static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    int n = 0;
    for (auto it = std::search(file.begin(), file.end(), signature, signature + 8); it != file.end();
         it = std::search(it + 1, file.end(), signature, signature + 8)) {
        kit::Bytes png(it, file.end());
        size_t length = 8;
        for (const pngkit::Chunk& c : pngkit::parse_chunks(png)) {
            length += 12 + c.body.size();
            if (c.type == "IEND") break;
        }
        png.resize(length);
        if (!write(dir + "/" + name + "-" + std::to_string(it - file.begin()) + ".png", png)) return -1;
        ++n;
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_seeds DIR [REAL_FILES]\n");
        return 2;
    }
    std::string dir = argv[1];
    for (const char* sub : {"", "/load", "/info", "/check", "/describe", "/png", "/best"}) mkdir((dir + sub).c_str(), 0755);
    // Option bytes of the load target: every request kind, with and without
    // progress and cancelling.
    const uint8_t options[][2] = {{0, 0}, {4, 32}, {1 | 2 | 4, 16}, {4 | 8, 1}, {16, 0}};
    std::vector<kit::Fixture> all = kit::fixtures();
    // The files that once hung or exhausted a host: kept as seeds.
    for (kit::Fixture& fx : kit::audit_files()) all.push_back(std::move(fx));
    const size_t own = all.size();
    if (argc == 3) real_files(argv[2], "", &all);
    int pngs = 0;
    for (const kit::Fixture& fx : all) {
        for (const auto& o : options) {
            kit::Bytes seed = {o[0], o[1]};
            seed.insert(seed.end(), fx.bytes.begin(), fx.bytes.end());
            if (!write(dir + "/load/" + std::to_string(o[0]) + "-" + fx.name, seed)) return 1;
        }
        if (!write(dir + "/info/" + fx.name, fx.bytes) || !write(dir + "/check/" + fx.name, fx.bytes) ||
            !write(dir + "/describe/" + fx.name, fx.bytes))
            return 1;
        // The best-image target: the size byte, then the file.
        for (uint8_t sizeByte : {0, 2}) {
            kit::Bytes seed = {sizeByte};
            seed.insert(seed.end(), fx.bytes.begin(), fx.bytes.end());
            if (!write(dir + "/best/" + std::to_string(sizeByte) + "-" + fx.name, seed)) return 1;
        }
        int found = write_pngs(dir + "/png", fx.name, fx.bytes);
        if (found < 0) return 1;
        pngs += found;
    }

    // Small pictures of every colour type and depth, plain and Adam7, with
    // and without tRNS, each filter type among their rows.
    const int formats[][2] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                              {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    uint32_t seed = 1;
    for (const auto& f : formats)
        for (int interlace = 0; interlace <= 1; ++interlace)
            for (int trns = 0; trns <= (f[0] == 0 || f[0] == 2 || f[0] == 3 ? 1 : 0); ++trns) {
                pngkit::Picture p = pngkit::sample_picture(f[0], f[1], interlace, 11, 9, trns != 0, seed++);
                std::string name = "libpng-" + std::to_string(f[0]) + "-" + std::to_string(f[1]) +
                                   (interlace ? "-adam7" : "") + (trns ? "-trns" : "") + ".png";
                if (!write(dir + "/png/" + name, pngkit::write_png(p))) return 1;
                ++pngs;
            }
    // The most inflating a megabyte asks for: 87,000 empty dynamic blocks,
    // as a PNG stream and as an icon whose 64 entries share it.
    const kit::Bytes empty = pngkit::empty_blocks_png(87000);
    kit::Bytes shared = {0, 0, 1, 0, 64, 0};
    for (uint32_t i = 0; i < 64; ++i) {
        const uint32_t length = uint32_t(empty.size()), offset = 6 + 16 * 64;
        shared.insert(shared.end(), {1, 1, 0, 0, 1, 0, 32, 0});
        for (uint32_t v : {length, offset})
            shared.insert(shared.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    shared.insert(shared.end(), empty.begin(), empty.end());
    if (!write(dir + "/png/empty-dynamic-blocks.png", empty) || !write(dir + "/load/0-empty-dynamic-blocks.ico",
                                                                       kit::concat({{0, 0}, shared})) ||
        !write(dir + "/describe/empty-dynamic-blocks.ico", shared))
        return 1;
    ++pngs;
    std::printf("%zu fixtures, %zu real files and %d PNG images written to %s\n", own, all.size() - own, pngs,
                dir.c_str());
    return 0;
}
