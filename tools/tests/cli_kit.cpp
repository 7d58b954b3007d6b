/*
 * Supplies the end-to-end tests with scratch folders, sample files and reference results. The
 * samples are built in memory by the test kit; a test writes them through TempDir for the program
 * to read, and decodes the same bytes here in-process to learn what the program should produce.
 * decode gives the pages of a normal load, while every_image decodes each stored image as a
 * separate choice. The remaining helpers bring pixels and printed text into a form that can be
 * compared.
 */
#include "tools/tests/cli_kit.h"

#include "formats/decode.h"
#include "formats/describe.h"
#include "formats/source.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tests/kit/host_kit.h"
#include "plugin/load_request.h"

namespace fs = std::filesystem;

namespace clitest {

TempDir::TempDir() {
    // mkdtemp replaces the X characters in place, so the template must be a writable array. When
    // it fails, root_ stays empty and the destructor removes nothing.
    char name[] = "/tmp/tamb-cli-XXXXXX";
    root_ = mkdtemp(name) != nullptr ? name : "";
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
}

std::string TempDir::write(const std::string& name, const Bytes& bytes) const {
    std::error_code ec;
    // The name may contain folders, as in "out/two.cur-0.png", so the parent is made first.
    fs::create_directories(fs::path(path(name)).parent_path(), ec);
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path(name);
}

std::set<std::string> TempDir::list(const std::string& sub) const {
    std::set<std::string> names;
    std::error_code ec;
    // A folder that does not exist gives an empty set rather than an exception, so a test can also
    // list an output folder that was never made.
    for (const auto& e : fs::directory_iterator(path(sub), ec)) names.insert(e.path().filename().string());
    return names;
}

Decoded decode(const Bytes& bytes, uint32_t preferredSize) {
    kit::TestHost h;
    glib::ANILoad sized;
    sized.preferredSize = preferredSize;
    Decoded d;
    // A preferred size of 0 means no request at all: the load gets a null pointer, not a request
    // holding 0.
    d.result = h.load(bytes, preferredSize != 0 ? &sized : nullptr);
    for (uint32_t i = 0; i < h.page_count(); ++i)
        d.pages.push_back({h.page(i)->width, h.page(i)->height, h.page(i)->delay, h.pixels(i)});
    return d;
}

namespace {

// Collects decoded images into a list with one slot per choice. next_choice selects the slot,
// pixels gives it a buffer, finished marks it ok and discard empties its page again. The list must
// already have its full length and must not grow meanwhile, since the decoder writes straight into
// the slots.
class ChoiceSink : public formats::ImageSink {
public:
    explicit ChoiceSink(std::vector<Picture>* out) : out_(*out) {}
    u32* pixels(u32 width, u32 rows) override {
        Page& p = out_[current_].page;
        p.width = width;
        p.height = rows;
        p.bgra.assign(size_t(width) * rows * 4, 0);
        return reinterpret_cast<u32*>(p.bgra.data());
    }
    formats::Reason finished(u32*, u32, u32) override {
        out_[current_].ok = true;
        return formats::Reason::OK;
    }
    void discard(u32*) override { out_[current_].page = Page(); }
    void next_choice(u32 choice) override { current_ = choice; }

private:
    std::vector<Picture>& out_;
    u32 current_ = 0;
};

}  // namespace

std::vector<Picture> every_image(const Bytes& bytes) {
    formats::MemorySource source(bytes.data(), bytes.size());
    formats::Description d;
    std::vector<Picture> out;
    // A file that cannot be described gives an empty list.
    if (!formats::describe(&source, &d).ok()) return out;
    std::vector<formats::ImageChoice> choices;
    if (d.format == formats::Format::ANIMATED_CURSOR) {
        for (uint32_t f = 0; f < d.frames.count; ++f)
            for (uint32_t i = 0; i < d.frames.data[f].imageCount; ++i) {
                formats::ImageChoice c;
                c.frame = int32_t(f);
                c.image = i;
                choices.push_back(c);
                // choices and out grow together, so the index the sink receives for a choice is
                // also the index of its result.
                out.push_back({"-frame" + std::to_string(f) + "-image" + std::to_string(i), false, {}});
            }
    } else {
        for (uint32_t i = 0; i < d.images.count; ++i) {
            formats::ImageChoice c;
            c.image = i;
            choices.push_back(c);
            out.push_back({"-" + std::to_string(i), false, {}});
        }
    }
    ChoiceSink sink(&out);
    // A slot keeps ok = false unless the decoder calls finished for it, so an image that failed
    // can be told from one that decoded.
    formats::decode_chosen(&source, choices.data(), u32(choices.size()), &sink, formats::OnFailure::GO_ON);
    return out;
}

Bytes rgba_of(const Bytes& bgra) {
    Bytes out(bgra);
    // Swapping the first and third byte of each pixel turns BGRA into RGBA; green and alpha stay
    // in place.
    for (size_t i = 0; i + 3 < out.size(); i += 4) std::swap(out[i], out[i + 2]);
    return out;
}

std::vector<JsonObject> json_lines(const std::string& text) {
    std::vector<JsonObject> out;
    for (const std::string& line : lines_of(text)) {
        auto o = parse_json_line(line);
        // EXPECT lets the remaining lines be parsed after a bad one. The bad line is left out, so
        // the result is then shorter than the text.
        EXPECT_TRUE(o.has_value()) << "not a JSON object: " << line;
        if (o) out.push_back(*o);
    }
    return out;
}

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes depths_icon() {
    return kit::build_icon({kit::pattern_image(13, 7, 1, 3), kit::pattern_image(5, 3, 4, 4),
                            kit::pattern_image(16, 16, 8, 5), kit::pattern_image(7, 9, 16, 6),
                            kit::pattern_image(3, 5, 24, 7), kit::pattern_image(32, 32, 32, 8)});
}

Bytes cursor_file() {
    return kit::build_icon({kit::pattern_image(32, 32, 32, 9), kit::pattern_image(16, 16, 1, 10)}, 2);
}

Bytes frame(int32_t size, uint32_t seed) { return kit::build_icon({kit::pattern_image(size, size, 32, seed)}); }

// Four frames are played in five steps, frames 3, 1, 1, 0, 2 counted from 0. This is why tests
// expect 5 where steps are counted and 4 where frames are, or where repeated steps are joined.
Bytes sequenced_ani() {
    // Rates belong to frames; steps 2 and 3 show the same frame.
    return kit::riff({kit::anih(4, 5, 0, 0, 0, 10), kit::chunk("rate", kit::u32s({6, 12, 3})),
                      kit::chunk("seq ", kit::u32s({3, 1, 1, 0, 2})),
                      kit::frame_list({frame(24, 1), frame(24, 2), frame(24, 3), frame(24, 4)})});
}

}  // namespace clitest
