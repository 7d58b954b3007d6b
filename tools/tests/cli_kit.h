// What the end-to-end tests share: a temporary folder, the files most of
// them use, the same files decoded in-process, and the program's JSON lines.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tools/tests/json_reader.h"
#include "tests/kit/builder.h"
#include "tools/tests/run_program.h"

namespace clitest {

using kit::Bytes;

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& root() const { return root_; }
    std::string path(const std::string& name) const { return root_ + "/" + name; }
    // Writes the file (its folders made as needed) and gives its path.
    std::string write(const std::string& name, const Bytes& bytes) const;
    // The names in a folder of it.
    std::set<std::string> list(const std::string& sub) const;

private:
    std::string root_;
};

struct Page {
    uint32_t width = 0, height = 0;
    int32_t delay = 0;
    Bytes bgra;
};

struct Decoded {
    uint32_t result = 0;
    std::vector<Page> pages;
};

// The file decoded in-process, as the program's pages must be.
Decoded decode(const Bytes& bytes, uint32_t preferredSize = 0);
// Every image of the file (of every frame of an animated cursor) decoded
// in-process on its own, in the order and under the names extract gives
// them: NAME + suffix + ".png", suffix "-I" for an entry of an icon or
// cursor, "-frameF-imageI" for an entry of a frame.
struct Picture {
    std::string suffix;
    bool ok = false;
    Page page;
};
std::vector<Picture> every_image(const Bytes& bytes);
Bytes rgba_of(const Bytes& bgra);
// Each line parsed; a line that is not a JSON object fails the test.
std::vector<JsonObject> json_lines(const std::string& text);
std::string text_of(const Bytes& b);

// The files most tests use: every depth at odd sizes (row padding), a
// cursor, and an animated cursor whose sequence repeats a frame.
Bytes depths_icon();
Bytes cursor_file();
Bytes frame(int32_t size, uint32_t seed);
Bytes sequenced_ani();

}  // namespace clitest
