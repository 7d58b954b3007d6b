// tamb create: icons, cursors and animated cursors from PNG files and from
// the images of other icon files, through the library's encoders.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "formats/limits.h"
#include "formats/write/ani_writer.h"
#include "formats/write/icon_writer.h"
#include "tools/tamb/cli/interrupt.h"
#include "tools/tamb/writing/atomic_file.h"
#include "tools/tamb/commands/commands.h"
#include "tools/tamb/reading/picture_input.h"
#include "tools/tamb/reading/png_reader.h"
#include "tools/tamb/writing/scale.h"
#include "tools/tamb/writing/step_layout.h"
#include "tools/tamb/reading/text_1252.h"

namespace tamb {
namespace {

namespace fw = formats::write;

// An image as it will be stored, with what the encoder is handed.
struct Planned {
    Picture picture;
    // With --sizes: the input's image it is made from (the library's best
    // for the size), the size, and the input it came from; the picture is
    // made from it once every count is checked.
    const SourceImage* source = nullptr;
    uint32_t size = 0;
    SourceFile* input = nullptr;
    uint32_t hotspotX = 0, hotspotY = 0;  // in the pixels of the picture, or of the source until it is made
    std::vector<uint8_t> png;  // the PNG stream, when stored as PNG
    std::string from;          // the input, for messages
    uint32_t width() const { return source != nullptr ? source->picture.width : picture.width; }
    uint32_t height() const { return source != nullptr ? source->picture.height : picture.height; }
};

struct PlannedFrame {
    std::vector<Planned> images;
    std::string from;
    // The largest image of the input's frame, whose pixels --hotspot counts.
    uint32_t largestWidth = 0, largestHeight = 0;
    void take_largest(uint32_t w, uint32_t h) {
        if (uint64_t(w) * h > uint64_t(largestWidth) * largestHeight) largestWidth = w, largestHeight = h;
    }
};

enum class Output { ICON, CURSOR, ANIMATION };

std::string lower_extension(const std::string& path) {
    std::string e = std::filesystem::path(path).extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return e;
}

std::string size_text(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// Frames, steps and images a file may hold: what the library reads back
// (a load makes at most MAX_LOAD_PAGES pages), far above real files.
const uint32_t MAX_PAGES = limits::MAX_LOAD_PAGES;

// The same file, whether named alike or not (links, "./", hard links).
bool same_file(const std::string& a, const std::string& b) {
    std::error_code e1, e2;
    if (std::filesystem::equivalent(a, b, e1)) return true;
    const auto ca = std::filesystem::weakly_canonical(a, e1), cb = std::filesystem::weakly_canonical(b, e2);
    return !e1 && !e2 && ca == cb;
}

// Writes to the file, at most the library's cap on one output
// (formats::Limits::outputBytes): what the counts let through is far
// smaller, and a file past it is one no reader of ours takes in.
class FileOutput : public fw::Output {
public:
    explicit FileOutput(std::FILE* f) : f_(f) {}
    // Ctrl-C stops a long write at once.
    bool put(const void* data, u32 size) override {
        if (size > cap_ - written_) {
            tooLarge = true;
            return false;
        }
        written_ += size;
        return !interrupted() && std::fwrite(data, 1, size, f_) == size;
    }
    bool tooLarge = false;

private:
    std::FILE* f_;
    const u64 cap_ = formats::Limits().outputBytes;
    u64 written_ = 0;
};

class Run {
public:
    explicit Run(const CreateOptions& o) : o_(o) {}
    int go();

private:
    int usage(const std::string& words) { return usage_error("create", words); }
    int check_options();
    bool read_frames(std::string* error);
    bool check_counts(std::string* error);
    bool make_sizes(std::string* error);
    bool place_hotspots(std::string* error);
    bool choose_storage(std::string* error);
    bool write(std::string* error);

    const CreateOptions& o_;
    bool usage_ = false;  // the failure is the command line's
    Output kind_ = Output::ICON;
    std::vector<PlannedFrame> frames_;
    // --sizes, each once, in the order first given.
    std::vector<uint32_t> sizes_;
    // One animated cursor given alone, with no timing asked: its own steps.
    std::vector<SourceStep> inherited_;
    // The inputs, described before any is decoded.
    std::vector<std::unique_ptr<SourceFile>> inputs_;
};

int Run::check_options() {
    const std::string ext = lower_extension(o_.output);
    // An icon under a .png name is a file every reader misjudges.
    if (ext != ".ico" && ext != ".cur" && ext != ".ani")
        return usage("the output " + o_.output + " is not named .ico, .cur or .ani, which say what it holds");
    kind_ = ext == ".ani" ? Output::ANIMATION : ext == ".cur" || o_.cursor ? Output::CURSOR : Output::ICON;
    if (o_.png && o_.bmp) return usage("--png and --bmp exclude each other");
    if (o_.depth && o_.png) return usage("--depth makes palette bitmaps, which --png excludes");
    if (o_.depth && *o_.depth != 8 && *o_.depth != 4 && *o_.depth != 1) return usage("--depth is 8, 4 or 1");
    if (!o_.hotspot.empty() && o_.hotspot.size() != 2) return usage("--hotspot needs X,Y");
    if (kind_ == Output::ICON && !o_.hotspot.empty()) return usage("--hotspot is for a cursor (.cur, .ani or --cursor)");
    if (kind_ != Output::ANIMATION &&
        (o_.delay || !o_.delays.empty() || !o_.sequence.empty() || o_.title || o_.author))
        return usage("--delay, --delays, --sequence, --title and --author are for an animated cursor (.ani)");
    if (o_.delay && !o_.delays.empty()) return usage("--delay and --delays exclude each other");
    for (uint32_t s : o_.sizes) {
        if (s == 0 || s > fw::MAX_EDGE) return usage("--sizes are 1 to 256 pixels, not " + std::to_string(s));
        if (std::find(sizes_.begin(), sizes_.end(), s) == sizes_.end()) sizes_.push_back(s);
    }
    if (o_.sequence.size() > MAX_PAGES)
        return usage("--sequence gives " + std::to_string(o_.sequence.size()) + " steps, more than the " +
                     std::to_string(MAX_PAGES) + " an animated cursor may have to be read back");
    for (const std::string& in : o_.inputs)
        if (!is_stdin(in) && same_file(in, o_.output))
            return usage("the output " + o_.output + " names the input " + in);
    return 0;
}

bool Run::read_frames(std::string* error) {
    for (const std::string& in : o_.inputs) {
        std::unique_ptr<SourceFile> file(new SourceFile());
        std::string why;
        if (!file->open(in, &why)) {
            *error = in + ": " + why;
            return false;
        }
        inputs_.push_back(std::move(file));
    }
    if (inputs_.size() == 1 && inputs_[0]->kind() == SourceFile::ANIMATION && !o_.delay && o_.delays.empty() &&
        o_.sequence.empty())
        inherited_ = inputs_[0]->steps();
    if (!check_counts(error)) return false;
    for (size_t k = 0; k < inputs_.size(); ++k) {
        SourceFile& file = *inputs_[k];
        const std::string& in = o_.inputs[k];
        std::string why;
        for (uint32_t n = 0; n < file.frames(); ++n) {
            PlannedFrame frame;
            frame.from = in;
            if (sizes_.empty()) {
                // Every image, as it is.
                std::vector<SourceImage> all;
                if (!file.every_image(n, &all, &why)) {
                    *error = in + ": " + why;
                    return false;
                }
                for (SourceImage& s : all) {
                    Planned p;
                    p.picture = std::move(s.picture);
                    p.hotspotX = s.hotspotX;
                    p.hotspotY = s.hotspotY;
                    p.from = in;
                    frame.take_largest(p.width(), p.height());
                    frame.images.push_back(std::move(p));
                }
            } else {
                // For each size the library's best image, made smaller later.
                const SourceImage* largest = file.best(n, 0, &why);
                if (largest == nullptr) {
                    *error = in + ": " + why;
                    return false;
                }
                frame.take_largest(largest->picture.width, largest->picture.height);
                for (uint32_t size : sizes_) {
                    Planned p;
                    p.source = file.best(n, size, &why);
                    if (p.source == nullptr) {
                        *error = in + ": " + why;
                        return false;
                    }
                    p.size = size;
                    p.input = &file;
                    p.hotspotX = p.source->hotspotX;
                    p.hotspotY = p.source->hotspotY;
                    p.from = in;
                    frame.images.push_back(std::move(p));
                }
            }
            // An icon or cursor output gathers every image in one directory.
            if (kind_ != Output::ANIMATION && !frames_.empty()) {
                frames_[0].take_largest(frame.largestWidth, frame.largestHeight);
                for (Planned& p : frame.images) frames_[0].images.push_back(std::move(p));
            } else {
                frames_.push_back(std::move(frame));
            }
        }
    }
    return true;
}

// Before any image is decoded or scaled, from the inputs' descriptions:
// what is to be written stays within what the library reads back, and no
// frame is without images.
bool Run::check_counts(std::string* error) {
    uint64_t frames = 0, images = 0;
    for (size_t k = 0; k < inputs_.size(); ++k) {
        const SourceFile& file = *inputs_[k];
        for (uint32_t n = 0; n < file.frames(); ++n) {
            if (file.images(n) == 0) {
                *error = o_.inputs[k] + ": frame " + std::to_string(n) + " holds no images";
                return false;
            }
            ++frames;
            images += sizes_.empty() ? file.images(n) : sizes_.size();
        }
    }
    if (kind_ == Output::ANIMATION && frames > MAX_PAGES) {
        *error = "tamb: " + std::to_string(frames) + " frames, more than the " +
                 std::to_string(MAX_PAGES) + " an animated cursor may have to be read back";
        return false;
    }
    if (kind_ == Output::ANIMATION && inherited_.size() > MAX_PAGES) {
        *error = "tamb: " + std::to_string(inherited_.size()) + " steps, more than the " +
                 std::to_string(MAX_PAGES) + " an animated cursor may have to be read back";
        return false;
    }
    if (images > MAX_PAGES) {
        *error = "tamb: " + std::to_string(images) + " images, more than the " + std::to_string(MAX_PAGES) +
                 std::string(kind_ == Output::ANIMATION ? " an animated cursor's frames" : " an icon") +
                 " may hold to be read back";
        return false;
    }
    return true;
}

// With --sizes: each image made from the library's best for its size, and
// its hot spot moved with it. Images are only made smaller.
bool Run::make_sizes(std::string* error) {
    for (PlannedFrame& frame : frames_)
        for (Planned& p : frame.images) {
            if (p.source == nullptr) continue;
            const Picture& from = p.source->picture;
            if (p.size > std::max(from.width, from.height)) {
                *error = p.from + ": its largest image is " + size_text(from.width, from.height) +
                         ", smaller than --sizes " + std::to_string(p.size) + " (images are only made smaller)";
                return false;
            }
            uint32_t w = 0, h = 0;
            fitted_size(from.width, from.height, p.size, &w, &h);
            if (!p.input->charge(uint64_t(w) * h * 4)) {
                *error = p.from + ": " + formats::reason_words(formats::Reason::OVER_BUDGET);
                return false;
            }
            p.picture = fit_within(from.bgra.data(), from.width, from.height, p.size);
            p.hotspotX = formats::scale_hotspot(p.hotspotX, from.width, p.picture.width);
            p.hotspotY = formats::scale_hotspot(p.hotspotY, from.height, p.picture.height);
            p.source = nullptr;
        }
    return true;
}

// Scales a hot spot coordinate from an edge of `from` pixels to one of `to`.
uint32_t scaled(uint32_t v, uint32_t from, uint32_t to) { return uint32_t(uint64_t(v) * to / from); }

bool Run::place_hotspots(std::string* error) {
    if (o_.hotspot.empty()) return true;
    const uint32_t x = o_.hotspot[0], y = o_.hotspot[1];
    for (PlannedFrame& frame : frames_) {
        const uint32_t w = frame.largestWidth, h = frame.largestHeight;
        if (x >= w || y >= h) {
            *error = "tamb: the hot spot " + std::to_string(x) + "," + std::to_string(y) +
                     " lies outside the largest image of " + frame.from + " (" + size_text(w, h) + ")";
            return false;
        }
        // In the input's largest image's pixels, whatever sizes are made.
        for (Planned& p : frame.images) {
            p.hotspotX = scaled(x, w, p.width());
            p.hotspotY = scaled(y, h, p.height());
        }
    }
    return true;
}

bool Run::choose_storage(std::string* error) {
    if (kind_ == Output::ANIMATION && sizes_.empty()) {
        // Every frame must offer the same sizes, or hosts show some steps
        // at another size than others.
        for (const PlannedFrame& frame : frames_) {
            bool same = frame.images.size() == frames_[0].images.size();
            for (size_t i = 0; same && i < frame.images.size(); ++i)
                same = frame.images[i].picture.width == frames_[0].images[i].picture.width &&
                       frame.images[i].picture.height == frames_[0].images[i].picture.height;
            if (!same) {
                *error = "tamb: the frames of " + frame.from + " differ in size from those of " +
                         frames_[0].from + " (--sizes makes every frame the same sizes)";
                return false;
            }
        }
    }
    for (PlannedFrame& frame : frames_)
        for (size_t i = 0; i < frame.images.size(); ++i) {
            Planned& p = frame.images[i];
            const uint32_t w = p.picture.width, h = p.picture.height;
            if (w > fw::MAX_EDGE || h > fw::MAX_EDGE) {
                *error = p.from + ": an image of " + size_text(w, h) +
                         " is larger than the 256 pixels an icon holds (--sizes makes smaller ones)";
                return false;
            }
            if (o_.depth) {
                u32 colours = 0;
                const fw::Status s = fw::palette_fits(p.picture.bgra.data(), w, h, *o_.depth, &colours);
                if (s == fw::Status::TOO_MANY_COLOURS) {
                    *error = p.from + ": the " + size_text(w, h) + " image has more than " +
                             std::to_string(1u << *o_.depth) + " colours, too many for --depth " +
                             std::to_string(*o_.depth) + " (transparent pixels count as black)";
                    return false;
                }
                if (s != fw::Status::OK) {
                    *error = p.from + ": the " + size_text(w, h) + " image " +
                             "has partly transparent pixels, which --depth " + std::to_string(*o_.depth) + " cannot hold";
                    return false;
                }
                continue;
            }
            const bool png = o_.png || (!o_.bmp && (w == fw::MAX_EDGE || h == fw::MAX_EDGE));
            if (png && !png_bytes(p.picture, &p.png, error)) {
                *error = p.from + ": " + *error;
                return false;
            }
        }
    return true;
}

fw::Image encoder_image(const Planned& p, uint32_t depth) {
    fw::Image im;
    im.bgra = p.picture.bgra.data();
    im.width = p.picture.width;
    im.height = p.picture.height;
    im.bits = depth;
    im.png = !p.png.empty();
    im.pngData = p.png.data();
    im.pngSize = uint32_t(p.png.size());
    im.hotspotX = uint16_t(p.hotspotX);
    im.hotspotY = uint16_t(p.hotspotY);
    return im;
}

bool Run::write(std::string* error) {
    const uint32_t depth = o_.depth ? *o_.depth : 32;
    std::vector<std::vector<fw::Image>> images(frames_.size());
    std::vector<fw::Frame> frames(frames_.size());
    for (size_t f = 0; f < frames_.size(); ++f) {
        for (const Planned& p : frames_[f].images) images[f].push_back(encoder_image(p, depth));
        frames[f].images = images[f].data();
        frames[f].count = uint32_t(images[f].size());
    }
    fw::Animation a;
    std::vector<uint32_t> jiffies, sequence;  // what `a` points at
    StepLayout layout;
    std::vector<fw::Frame> stored;
    std::string title, author;
    if (kind_ == Output::ANIMATION) {
        const uint32_t n = uint32_t(frames.size());
        if (!o_.delays.empty() && o_.delays.size() != n) {
            usage_ = true;
            *error = "--delays gives " + std::to_string(o_.delays.size()) + " delays for " +
                     std::to_string(n) + " frames";
            return false;
        }
        for (uint32_t s : o_.sequence)
            if (s >= n) {
                usage_ = true;
                *error = "--sequence names frame " + std::to_string(s) + " of " + std::to_string(n) +
                         " (frames count from 0)";
                return false;
            }
        sequence = o_.sequence;
        for (const SourceStep& step : inherited_) {
            sequence.push_back(step.frame);
            jiffies.push_back(fw::jiffies_of_ms(uint32_t(std::max(step.delayMs, 1))));
        }
        const size_t steps = inherited_.empty() ? o_.sequence.empty() ? n : o_.sequence.size() : 0;
        for (size_t s = 0; s < steps; ++s) {
            const uint32_t frame = o_.sequence.empty() ? uint32_t(s) : o_.sequence[s];
            const uint32_t ms = o_.delays.empty() ? o_.delay.value_or(100) : o_.delays[frame];
            jiffies.push_back(fw::jiffies_of_ms(ms));
        }
        if (o_.title && !to_windows_1252(*o_.title, &title, error)) {
            *error = "tamb: the title " + *error;
            return false;
        }
        if (o_.author && !to_windows_1252(*o_.author, &author, error)) {
            *error = "tamb: the author " + *error;
            return false;
        }
        // An animated cursor given alone keeps its texts unless others are asked.
        if (inputs_.size() == 1 && inputs_[0]->kind() == SourceFile::ANIMATION) {
            if (!o_.title) title = inputs_[0]->title();
            if (!o_.author) author = inputs_[0]->author();
        }
        a.frames = frames.data();
        a.frameCount = n;
        if (!sequence.empty()) {
            a.sequence = sequence.data();
            a.stepCount = uint32_t(sequence.size());
        }
        // Steps out of order at differing times: each frame stored once for
        // each time it is shown with, not once per step.
        if (!sequence.empty() && std::any_of(jiffies.begin(), jiffies.end(), [&](uint32_t j) { return j != jiffies[0]; })) {
            layout = lay_out_steps(sequence, jiffies);
            for (uint32_t f : layout.stored) stored.push_back(frames[f]);
            a.frames = stored.data();
            a.frameCount = uint32_t(stored.size());
            a.sequence = layout.sequence.data();
        }
        a.jiffies = jiffies.data();
        a.title = reinterpret_cast<const u8*>(title.data());
        a.titleSize = uint32_t(title.size());
        a.author = reinterpret_cast<const u8*>(author.data());
        a.authorSize = uint32_t(author.size());
    }
    const fw::FileType type = kind_ == Output::ICON ? fw::FileType::ICON : fw::FileType::CURSOR;
    fw::Status status = kind_ == Output::ANIMATION ? fw::check_animation(a)
                                                   : fw::check_icon(type, frames[0].images, frames[0].count);
    if (status != fw::Status::OK) {
        *error = "tamb: " + std::string(fw::status_text(status));
        return false;
    }
    auto put = [&](std::FILE* f, std::string* e) {
        FileOutput out(f);
        status = kind_ == Output::ANIMATION ? fw::write_animation(a, &out)
                                            : fw::write_icon(type, frames[0].images, frames[0].count, &out);
        if (out.tooLarge)
            *e = "larger than the " + std::to_string(formats::Limits().outputBytes) + " bytes one output may take";
        else if (status != fw::Status::OK)
            *e = fw::status_text(status);
        return status == fw::Status::OK;
    };
    std::string why;
    if (!write_atomically(o_.output, put, &why)) {
        *error = o_.output + ": " + cannot("write", why);
        return false;
    }
    if (!sync_outputs(folder_of(o_.output), &why)) {
        *error = o_.output + ": " + cannot("sync", why);
        return false;
    }
    return true;
}

int Run::go() {
    if (const int bad = check_options()) return bad;
    std::string error;
    if (!read_frames(&error) || !place_hotspots(&error) || !make_sizes(&error) || !choose_storage(&error) ||
        !write(&error))
    {
        // A wrong command line that only the inputs show (--delays for
        // another number of frames, --sequence past them) is one still.
        if (usage_) return usage(error);
        error_line_text(error);
        return exit_status(true);
    }
    return kDoneStatus;
}

}  // namespace

int run_create(const CreateOptions& options) { return Run(options).go(); }

}  // namespace tamb
