// The plugin as Qt's callers meet it: through QImageReader and QMovie, with
// the plugin found by Qt's own loader (QT_PLUGIN_PATH names the build's
// folder), on fixtures made by the test kit's builder and on the corpus.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QMovie>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "formats/formats.h"
#include "qt/handler.h"
#include "qt/whole_input.h"
#include "tests/kit/builder.h"
#include "tests/kit/corpus.h"
#include "tests/kit/png_oracle.h"
#include "tests/kit/vector_sink.h"

namespace {

using kit::Bytes;
using kit::Image;

QByteArray qbytes(const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size())); }

std::vector<uint32_t> words(const QImage& image) {
    std::vector<uint32_t> out;
    if (image.isNull()) return out;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(argb.constScanLine(y));
        out.insert(out.end(), row, row + argb.width());
    }
    return out;
}

// A reader over bytes in memory, as an application hands one a QBuffer.
struct Reader {
    explicit Reader(const Bytes& b, const QByteArray& format = QByteArray()) : bytes(qbytes(b)), buffer(&bytes) {
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        if (!format.isEmpty()) reader.setFormat(format);
    }
    QByteArray bytes;
    QBuffer buffer;
    QImageReader reader;
};

// A PNG image whose image data fail their CRC: it describes, and fails to decode.
Image broken(int32_t edge) {
    Bytes png = pngkit::write_png(pngkit::sample_picture(pngkit::RGBA, 8, 0, uint32_t(edge), uint32_t(edge), false));
    png[png.size() - 13] ^= 1;
    return kit::png_image(png, edge, edge);
}

Image cursor_image(Image im, uint16_t x, uint16_t y) {
    // A cursor's entry holds its hot spot where an icon's holds planes and depth.
    im.wPlanes = x;
    im.wBitCount = y;
    return im;
}

// An animated cursor of the given frames (one icon each), played in `sequence`
// at `rates` jiffies per step.
Bytes animation(const std::vector<Bytes>& icons, const std::vector<uint32_t>& sequence,
                const std::vector<uint32_t>& rates) {
    return kit::riff({kit::anih(uint32_t(icons.size()), uint32_t(sequence.size()), 0, 0, 0, 6),
                      kit::chunk("rate", kit::u32s(rates)), kit::chunk("seq ", kit::u32s(sequence)),
                      kit::frame_list(icons)});
}

TEST(QtPlugin, NamesItsKeysAndMimeTypes) {
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const char* key : {"ico", "cur", "ani"}) EXPECT_TRUE(formats.contains(key)) << key;
    const QList<QByteArray> mimes = QImageReader::supportedMimeTypes();
    for (const char* m : {"image/vnd.microsoft.icon", "image/x-icon", "image/x-win-bitmap", "application/x-navi-animation"})
        EXPECT_TRUE(mimes.contains(m)) << m;
}

TEST(QtPlugin, TellsItsFilesByTheirBytesNotTheirNames) {
    const Bytes icon = kit::build_icon({kit::pattern_image(16, 16, 32)});
    const Bytes cur = kit::build_icon({kit::pattern_image(16, 16, 32)}, 2);
    const Bytes ani = animation({icon}, {0}, {6});
    struct Case {
        const char* name;
        Bytes bytes;
        QByteArray want;  // the format Qt reports, empty when the reader cannot read
    } cases[] = {{"icon", icon, "ico"}, {"cursor", cur, "cur"}, {"animated cursor", ani, "ani"},
                 {"a RIFF that is not ACON", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, ""},
                 {"six bytes of nothing", Bytes{1, 2, 3, 4, 5, 6}, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(c.bytes);
        EXPECT_EQ(r.reader.canRead(), !c.want.isEmpty());
        if (!c.want.isEmpty()) { EXPECT_EQ(r.reader.format(), c.want); }
    }
}

TEST(QtPlugin, ReadGivesTheBestImageForTheScaledSizeElseTheLargest) {
    const Image i16 = kit::pattern_image(16, 16, 32), i32low = kit::pattern_image(32, 32, 8),
                i32 = kit::pattern_image(32, 32, 32), i48 = kit::pattern_image(48, 48, 24);
    const Bytes file = kit::build_icon({i16, i32low, i32, i48});
    struct Case {
        QSize scaled;
        Image want;
    } cases[] = {{QSize(), i48}, {QSize(32, 32), i32}, {QSize(16, 16), i16}, {QSize(48, 48), i48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scaled.width());
        Reader r(file);
        // The size, told before any read, is the picture's with no size asked.
        EXPECT_EQ(r.reader.size(), QSize(48, 48));
        if (c.scaled.isValid()) r.reader.setScaledSize(c.scaled);
        const QImage image = r.reader.read();
        ASSERT_FALSE(image.isNull()) << r.reader.errorString().toStdString();
        EXPECT_EQ(image.format(), QImage::Format_ARGB32);
        EXPECT_EQ(words(image), kit::expected_pixels(c.want));
    }
    // Between sizes: the smallest larger image, scaled down to the size asked.
    Reader r(file);
    r.reader.setScaledSize(QSize(24, 24));
    const QImage image = r.reader.read();
    EXPECT_EQ(image.size(), QSize(24, 24));
    EXPECT_EQ(r.reader.currentImageNumber(), 2);
}

TEST(QtPlugin, JumpToImageWalksEveryEntryInDirectoryOrder) {
    const std::vector<Image> images = {kit::pattern_image(48, 48, 1), kit::pattern_image(16, 16, 4),
                                       kit::pattern_image(32, 32, 16), kit::pattern_image(24, 24, 32)};
    Reader r(kit::build_icon(images));
    ASSERT_EQ(r.reader.imageCount(), 4);
    EXPECT_FALSE(r.reader.supportsAnimation());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(i == 0 ? r.reader.jumpToImage(0) : r.reader.jumpToNextImage());
        EXPECT_EQ(r.reader.currentImageNumber(), i);
        EXPECT_EQ(words(r.reader.read()), kit::expected_pixels(images[size_t(i)]));  // 16 bits included
    }
    EXPECT_FALSE(r.reader.jumpToNextImage());
    EXPECT_FALSE(r.reader.jumpToImage(-1));
}

TEST(QtPlugin, CursorsCarryTheirHotSpotAsTextKeys) {
    Reader r(kit::build_icon({cursor_image(kit::pattern_image(32, 32, 32), 5, 9)}, 2));
    EXPECT_EQ(r.reader.text("x_hot"), "5");  // from the handler's description, before reading
    const QImage image = r.reader.read();
    EXPECT_EQ(image.text("x_hot"), "5");
    EXPECT_EQ(image.text("y_hot"), "9");
    // Scaled, the hot spot moves with the picture.
    Reader half(kit::build_icon({cursor_image(kit::pattern_image(32, 32, 32), 5, 9)}, 2));
    half.reader.setScaledSize(QSize(16, 16));
    const QImage small = half.reader.read();
    EXPECT_EQ(small.text("x_hot"), "2");
    EXPECT_EQ(small.text("y_hot"), "4");
    // Icons have none.
    Reader icon(kit::build_icon({kit::pattern_image(16, 16, 32)}));
    EXPECT_TRUE(icon.reader.read().text("x_hot").isEmpty());
}

TEST(QtPlugin, QMoviePlaysEveryStepAtTheAnimationsSizeWithItsDelays) {
    // Frame 1 lacks 32 x 32: its step shows its 16 x 16 image scaled up.
    const Image a = kit::pattern_image(32, 32, 32, 1), b = kit::pattern_image(16, 16, 32, 2);
    const Bytes file = animation({kit::build_icon({a}, 2), kit::build_icon({b}, 2)}, {0, 1, 0}, {6, 12, 30});
    QByteArray bytes = qbytes(file);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QMovie movie(&buffer);
    ASSERT_TRUE(movie.isValid());
    EXPECT_EQ(movie.frameCount(), 3);
    EXPECT_EQ(movie.loopCount(), -1);
    // A frame shows for its own rate, whichever step shows it.
    const int wantDelays[] = {100, 200, 100};
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(movie.jumpToFrame(step));
        EXPECT_EQ(movie.currentImage().size(), QSize(32, 32));
        EXPECT_EQ(movie.nextFrameDelay(), wantDelays[step]);
    }
    // At the end it starts again (forever), as Qt's GIF reader does.
    EXPECT_TRUE(movie.jumpToNextFrame());
    EXPECT_EQ(movie.currentFrameNumber(), 0);
}

TEST(QtPlugin, ReadMovesThroughTheStepsAndStopsAfterTheLast) {
    const Image a = kit::pattern_image(16, 16, 32, 1), b = kit::pattern_image(16, 16, 32, 2);
    Reader r(animation({kit::build_icon({a}), kit::build_icon({b})}, {1, 0}, {3, 9}));
    EXPECT_TRUE(r.reader.supportsAnimation());
    ASSERT_EQ(r.reader.imageCount(), 2);
    EXPECT_EQ(words(r.reader.read()), kit::expected_pixels(b));
    EXPECT_EQ(r.reader.nextImageDelay(), 150);
    EXPECT_EQ(words(r.reader.read()), kit::expected_pixels(a));
    EXPECT_EQ(r.reader.nextImageDelay(), 50);
    EXPECT_FALSE(r.reader.canRead());
    EXPECT_TRUE(r.reader.jumpToImage(0));
    EXPECT_EQ(words(r.reader.read()), kit::expected_pixels(b));
}

// A device that gives its bytes a few at a time, as a pipe or a network
// reply does, and may fail part way.
class Trickle : public QIODevice {
public:
    Trickle(const QByteArray& bytes, qint64 failAt = -1) : bytes_(bytes), failAt_(failAt) { open(ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return bytes_.size() - at_ + QIODevice::bytesAvailable(); }
    qint64 reads = 0;

protected:
    qint64 readData(char* data, qint64 max) override {
        ++reads;
        if (failAt_ >= 0 && at_ >= failAt_) {
            setErrorString(QStringLiteral("connection reset"));
            return -1;
        }
        const qint64 n = std::min<qint64>({max, 7, bytes_.size() - at_});
        std::copy(bytes_.constData() + at_, bytes_.constData() + at_ + n, data);
        at_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 failAt_;
    qint64 at_ = 0;
};

TEST(QtPlugin, SequentialDevicesAreReadToTheirEnd) {
    const Image im = kit::pattern_image(48, 48, 32);
    const QByteArray file = qbytes(kit::build_icon({kit::pattern_image(16, 16, 8), im}));
    Trickle whole(file);
    QImageReader reader(&whole);
    EXPECT_EQ(words(reader.read()), kit::expected_pixels(im));

    // Failing part way is an error, never the part taken for the file.
    Trickle cut(file, file.size() / 2);
    qtplugin::Handler handler;
    handler.setDevice(&cut);
    QImage image;
    EXPECT_FALSE(handler.read(&image));
    EXPECT_TRUE(image.isNull());
    EXPECT_EQ(handler.lastError(), "the device failed while reading: connection reset");
    QImageReader cutReader(new Trickle(file, file.size() / 2));
    EXPECT_TRUE(cutReader.read().isNull());
    delete cutReader.device();
}

TEST(QtPlugin, InputsPastTheByteLimitAreRefusedAfterReadingOnlyTheLimit) {
    Bytes file = kit::build_icon({kit::pattern_image(16, 16, 32)});
    file.resize(file.size() + 4096, 0);  // trailing bytes past what the icon needs
    formats::Limits small;
    small.inputBytes = 2048;
    QByteArray bytes = qbytes(file);
    Trickle device(bytes);
    qtplugin::WholeInput in = qtplugin::read_whole(&device, small);
    EXPECT_TRUE(in.bytes.isEmpty());
    EXPECT_EQ(in.error, "the input is larger than 2048 bytes, more than a file may be");
    EXPECT_LE(device.pos(), 2048 + 64 * 1024);  // one read of a chunk past the cap at most
    Trickle fits(bytes);
    small.inputBytes = u64(bytes.size());
    EXPECT_EQ(qtplugin::read_whole(&fits, small).bytes, bytes);
}

TEST(QtPlugin, ErrorsSayWhyAndBrokenImagesLeaveTheGoodOnes) {
    const Image good = kit::pattern_image(16, 16, 32);
    const Bytes file = kit::build_icon({good, broken(32)});
    {
        // The best image fails; read() falls back on the next.
        Reader r(file);
        EXPECT_EQ(words(r.reader.read()), kit::expected_pixels(good));
    }
    {
        Reader r(file);
        ASSERT_TRUE(r.reader.jumpToImage(1));
        EXPECT_TRUE(r.reader.read().isNull());
        EXPECT_EQ(r.reader.error(), QImageReader::InvalidDataError);
        ASSERT_TRUE(r.reader.jumpToImage(0));
        EXPECT_EQ(words(r.reader.read()), kit::expected_pixels(good));
    }
    // Qt's reader gives its own words for every failed read; the handler
    // keeps ours.
    struct Case {
        const char* name;
        Bytes bytes;
        int jump;
        const char* want;
    } cases[] = {
        {"a broken entry", file, 1, "image 1: PNG chunk IDAT fails its CRC"},
        {"only broken entries", kit::build_icon({broken(16)}), -1, "image 0: PNG chunk IDAT fails its CRC"},
        {"a directory cut short", kit::cut(file, 20), -1, "image 0: truncated data: the file ends inside the directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = qbytes(c.bytes);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        qtplugin::Handler handler;
        handler.setDevice(&buffer);
        if (c.jump >= 0) { ASSERT_TRUE(handler.jumpToImage(c.jump)); }
        QImage image;
        EXPECT_FALSE(handler.read(&image));
        EXPECT_EQ(handler.lastError().toStdString(), c.want);
    }
}

TEST(QtPlugin, ReadersInManyThreadsSeeWhatOneSees) {
    const std::vector<Bytes> files = {
        kit::build_icon({kit::pattern_image(16, 16, 8), kit::pattern_image(48, 48, 32)}),
        kit::build_icon({cursor_image(kit::pattern_image(32, 32, 24), 3, 4), broken(64)}, 2),
        animation({kit::build_icon({kit::pattern_image(32, 32, 32)}), kit::build_icon({kit::pattern_image(24, 24, 4)})},
                  {0, 1, 1}, {2, 4, 6})};
    auto all_of = [](const Bytes& b) {
        Reader r(b);
        std::vector<std::vector<uint32_t>> out;
        if (r.reader.supportsAnimation())
            while (r.reader.canRead()) out.push_back(words(r.reader.read()));
        else
            out.push_back(words(r.reader.read()));
        return out;
    };
    std::vector<std::vector<std::vector<uint32_t>>> alone;
    for (const Bytes& b : files) alone.push_back(all_of(b));
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 4; ++round)
                for (size_t i = 0; i < files.size(); ++i) mismatches[size_t(t)] += all_of(files[i]) != alone[i];
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

// Run with the stock plugins beside ours (ctest runs it twice: ours first
// in QT_PLUGIN_PATH, and ours in one folder with libqico and kimg_ani).
TEST(QtPluginOrder, OursWinsOverTheStockPlugins) {
    // By suffix, as a viewer opens a file: only ours gives a hot spot and
    // reads a 16-bit image.
    const Image deep = kit::pattern_image(16, 16, 16);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const char* name, const Bytes& b) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(qbytes(b));
        return f.fileName();
    };
    QImageReader cur(write("arrow.cur", kit::build_icon({cursor_image(kit::pattern_image(32, 32, 32), 7, 8)}, 2)));
    EXPECT_EQ(cur.read().text("x_hot"), "7");
    QImageReader ico(write("deep.ico", kit::build_icon({deep})));
    EXPECT_EQ(words(ico.read()), kit::expected_pixels(deep));
    // Frames of two images: the stock ANI reader shows each frame's first.
    const Image small = kit::pattern_image(16, 16, 32, 3), large = kit::pattern_image(32, 32, 32, 4);
    QImageReader ani(write("busy.ani", animation({kit::build_icon({small, large}, 2)}, {0}, {6})));
    EXPECT_EQ(words(ani.read()), kit::expected_pixels(large));
}

// --- The corpus: our pixels are the library's ------------------------------

std::vector<uint32_t> library_best(const Bytes& bytes, std::string* why) {
    formats::MemorySource source(bytes.data(), bytes.size());
    formats::Description d;
    const formats::Result described = formats::describe(&source, &d);
    kit::VectorSink sink;
    formats::Budget budget;
    formats::Choice c;
    c.refuseCompressed = true;
    const formats::Best best = formats::decode_best(&source, d, -1, c, &sink, &budget);
    char text[formats::RESULT_TEXT_SIZE];
    formats::result_text(described.ok() ? best.result : described, text, sizeof text);
    *why = text;
    if (!best.result.ok() || sink.images.empty()) return {};
    return sink.images.back().pixels;
}

TEST(QtCorpus, EveryFileGivesTheLibrarysPicturesOrAnError) {
    const std::string root = kit::corpus_dir();
    std::vector<std::string> files = kit::files_under(root + "/valid"), bad = kit::files_under(root + "/malformed");
    if (files.empty()) GTEST_SKIP() << "no corpus at " << root;
    files.insert(files.end(), bad.begin(), bad.end());
    std::map<std::string, int> tally;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const Bytes bytes = kit::read_all(path);
        const bool valid = path.find("/valid/") != std::string::npos;
        Reader r(bytes);
        if (r.reader.supportsAnimation()) {
            formats::MemorySource source(bytes.data(), bytes.size());
            formats::Description d;
            formats::describe(&source, &d);
            int steps = 0;
            std::vector<int> delays;
            while (r.reader.canRead() && steps < 100000) {
                if (r.reader.read().isNull()) break;
                delays.push_back(r.reader.nextImageDelay());
                ++steps;
            }
            // Each step shown has its own delay: those of the steps whose frames decoded.
            for (int delay : delays)
                EXPECT_TRUE(std::any_of(d.steps.data, d.steps.data + d.steps.count,
                                        [&](const formats::StepDescription& s) { return s.delayMs == delay; }));
            if (valid) { EXPECT_EQ(u32(steps), d.steps.count); }
            tally[std::string(valid ? "valid" : "malformed") + (steps > 0 ? " ani read" : " ani failed")]++;
            continue;
        }
        std::string why;
        const std::vector<uint32_t> want = library_best(bytes, &why);
        const QImage image = r.reader.read();
        const bool read = !image.isNull();
        if (valid && !want.empty()) { EXPECT_EQ(words(image), want); }
        if (want.empty() && read) {
            // A PNG file under an icon's name: the one picture it holds.
            EXPECT_TRUE(formats::is_png(bytes.data(), bytes.size())) << why;
        }
        tally[std::string(valid ? "valid" : "malformed") + (read ? " read" : " failed")]++;
    }
    for (const auto& [what, n] : tally) std::cout << what << ": " << n << "\n";
}

}  // namespace

// Memory Qt's own libraries keep for the life of the process (the platform
// plugin, the plugin loader's caches) is not ours to release; the leak
// checker of the asan preset is told so here, also when ctest lists the tests.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt5Core.so\nleak:libQt5Gui.so\nleak:libQt6Core.so\nleak:libQt6Gui.so\n"
           "leak:libqoffscreen.so\nleak:libfontconfig.so\nleak:libglib-2.0.so\n";
}

int main(int argc, char** argv) {
    // Pixmaps (QMovie) need a platform; the offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
