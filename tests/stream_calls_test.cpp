// Which operations the exports ask of a stream, in what order, and what
// they answer when the stream refuses one: a host's stream may do no more
// than the interface promises, so every call beyond the agreed ones is a
// call some host cannot answer.
#include <gtest/gtest.h>

#include "plugin/codes.h"
#include "plugin/exports.h"
#include "plugin/file_info.h"
#include "plugin/load.h"
#include "gen/heap.h"
#include "tests/kit/builder.h"
#include "tests/kit/call_stream.h"
#include "tests/kit/expect.h"
#include "tests/kit/host_kit.h"
#include "tests/kit/png_oracle.h"

using kit::Bytes;
using kit::CallStream;
using kit::Image;

namespace {

Bytes png_icon() {
    Bytes png = pngkit::write_png(pngkit::sample_picture(pngkit::RGBA, 8, 0, 20, 20, false));
    return kit::build_icon({kit::png_image(png, 20, 20)});
}

TEST(StreamCalls, FormatCheckAsksForTheAgreedCallsOnly) {
    const Image good = kit::pattern_image(16, 16, 8);
    const Bytes icon = kit::build_icon({good});  // the image at 22
    const Image twoBits = kit::pattern_image(4, 4, 2);
    kit::IconFile pastEnd;
    pastEnd.images = {good};
    pastEnd.offsets = {100000};
    kit::IconFile far;  // an offset the 32-bit interface cannot name
    far.images = {good};
    far.offsets = {0x80000000u};
    kit::IconFile noEntries;
    noEntries.images = {good};
    noEntries.idCount = 0;

    const std::string all = "Seek(0,0)=1 Read(6,1)=1 Read(16,1)=1 Seek(16,1)=1 Seek(22,0)=1 Read(40,1)=1";
    const std::string head = "Seek(0,0)=1 Read(6,1)=1";
    struct Case {
        const char* what;
        Bytes file;
        u32 format;
        std::string refuseOp;  // with refuseNth: the call the stream refuses
        int refuseNth;
        i32 startAt;
        u32 want;
        std::string calls;
    } cases[] = {
        {"icon", icon, FORMAT_ICO, "", 0, 0, RCOK, all},
        {"cursor", kit::build_icon({good}, 2), FORMAT_CUR, "", 0, 0, RCOK, all},
        {"PNG image", png_icon(), FORMAT_ICO, "", 0, 0, RCOK, all},
        {"2-bit image", kit::build_icon({twoBits}), FORMAT_ICO, "", 0, 0, NSUP, all},
        {"stream left elsewhere", icon, FORMAT_ICO, "", 0, 30, RCOK, all},
        {"5 bytes", kit::cut(icon, 5), FORMAT_ICO, "", 0, 0, BADI, "Seek(0,0)=1 Read(6,1)=0"},
        {"icon asked as cursor", icon, FORMAT_CUR, "", 0, 0, NSUP, head},
        {"asked as animated cursor", icon, FORMAT_ANI, "", 0, 0, NSUP, head},
        {"no entries", kit::build_icon(noEntries), FORMAT_ICO, "", 0, 0, NSUP, head},
        {"header and one entry", kit::cut(icon, 22), FORMAT_ICO, "", 0, 0, BADI,
         "Seek(0,0)=1 Read(6,1)=1 Read(16,1)=1 Seek(16,1)=0"},
        {"offset past the end", kit::build_icon(pastEnd), FORMAT_ICO, "", 0, 0, BADI,
         "Seek(0,0)=1 Read(6,1)=1 Read(16,1)=1 Seek(16,1)=1 Seek(100000,0)=0"},
        {"offset past 2^31: no seek to it", kit::build_icon(far), FORMAT_ICO, "", 0, 0, BADI,
         "Seek(0,0)=1 Read(6,1)=1 Read(16,1)=1 Seek(16,1)=1"},
        // The first seek's answer is not looked at: the stream stood at 0.
        {"first seek refused", icon, FORMAT_ICO, "Seek", 1, 0, RCOK,
         "Seek(0,0)=0! Read(6,1)=1 Read(16,1)=1 Seek(16,1)=1 Seek(22,0)=1 Read(40,1)=1"},
        {"relative seek refused", icon, FORMAT_ICO, "Seek", 2, 0, BADI,
         "Seek(0,0)=1 Read(6,1)=1 Read(16,1)=1 Seek(16,1)=0!"},
        {"no relative seeks", icon, FORMAT_ICO, "relative", 0, 0, BADI,
         "Seek(0,0)=1 Read(6,1)=1 Read(16,1)=1 Seek(16,1)=0!"},
        {"seek to the image refused", icon, FORMAT_ICO, "Seek", 3, 0, BADI,
         "Seek(0,0)=1 Read(6,1)=1 Read(16,1)=1 Seek(16,1)=1 Seek(22,0)=0!"},
        {"header read refused", icon, FORMAT_ICO, "Read", 1, 0, BADI, "Seek(0,0)=1 Read(6,1)=0!"},
        {"entry read refused", icon, FORMAT_ICO, "Read", 2, 0, BADI, "Seek(0,0)=1 Read(6,1)=1 Read(16,1)=0!"},
        {"image header read refused", icon, FORMAT_ICO, "Read", 3, 0, BADI,
         "Seek(0,0)=1 Read(6,1)=1 Read(16,1)=1 Seek(16,1)=1 Seek(22,0)=1 Read(40,1)=0!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallStream stream(c.file);
        stream.inner.Seek(c.startAt, 0);
        stream.refuseRelativeSeeks = c.refuseOp == "relative";
        if (!stream.refuseRelativeSeeks) stream.refuseOp = c.refuseOp;
        stream.refuseCall = c.refuseNth;
        EXPECT_HAVE_WANT(kit::fourcc(CheckImageFormat(&stream, c.format)), kit::fourcc(c.want));
        EXPECT_HAVE_WANT(stream.text(), c.calls);
    }
}

// GetFileInfo and LoadImageData past the opening of their source, over a
// host's stream: the test host's records and callbacks, the stream ours.
CallStream* through = nullptr;

u32 load_through(const char*, SourceDesc* source, glib::ImageLoad* request) {
    return load_stream(through, nullptr, source, request);
}

u32 info_through(const char*, SourceDesc*, glib::ANIInfo** info) {
    *info = gen::make<glib::ANIInfo>();
    return describe_stream(through, nullptr, *info);
}

Bytes animation() {
    const Bytes frame = kit::build_icon({kit::pattern_image(16, 16, 8)});
    return kit::riff({kit::chunk("anih", kit::anih(2, 3, 0, 0, 0, 6)), kit::chunk("rate", kit::u32s({6, 12})),
                      kit::chunk("seq ", kit::u32s({0, 1, 0})), kit::frame_list({frame, frame})});
}

// Of the operations beyond Read and Seek, GetFileInfo asks the file's size
// once, for the record, and its time; the chunk walk asks IsEOF and where
// each chunk and frame starts (Tell). A load asks the size once: the bounds
// on what an image may read need it (a colour bitmap larger than what the
// stream holds, a PNG image's extent, a directory's room).
TEST(StreamCalls, DescribeAndLoadAskOnlyForWhatTheyUse) {
    const Bytes icon = kit::build_icon({kit::pattern_image(16, 16, 8), kit::pattern_image(32, 32, 32)});
    const Bytes cursor = kit::build_icon({kit::pattern_image(16, 16, 8)}, 2);
    const Bytes ani = animation();
    enum Export { INFO, LOAD, LOAD_32 };
    struct Case {
        const char* what;
        Export call;
        Bytes file;
        bool refuseRelative;
        u32 want;
        std::string ops;  // each operation once, in the order first called
        int tells, sizes;
        std::string calls;  // when not empty, every call
    } cases[] = {
        {"info, icon", INFO, icon, false, RCOK, "GetSize GetTime Read Seek", 0, 1,
         "GetSize()=5686 GetTime()=0 Read(6,1)=1 Read(16,1)=1 Seek(16,1)=1 Seek(38,0)=1 Read(40,1)=1"},
        {"info, cursor", INFO, cursor, false, RCOK, "GetSize GetTime Read Seek", 0, 1,
         "GetSize()=1406 GetTime()=0 Read(6,1)=1 Read(16,1)=1 Seek(16,1)=1 Seek(22,0)=1 Read(40,1)=1"},
        {"info, icon without relative seeks", INFO, icon, true, BADI, "GetSize GetTime Read Seek", 0, 1,
         "GetSize()=5686 GetTime()=0 Read(6,1)=1 Read(16,1)=1 Seek(16,1)=0!"},
        // anih, rate, seq and the frame list, and the first frame's icon.
        {"info, animated cursor", INFO, ani, false, RCOK, "GetSize GetTime Read Seek IsEOF Tell", 5, 1, ""},
        {"load, icon", LOAD, icon, false, RCOK, "Read GetSize Seek", 0, 1, ""},
        {"load of one size, icon", LOAD_32, icon, false, RCOK, "Read GetSize Seek", 0, 1, ""},
        {"load, cursor", LOAD, cursor, false, RCOK, "Read GetSize Seek", 0, 1,
         "Read(6,1)=1 GetSize()=1406 Read(16,1)=1 Seek(22,0)=1 Read(40,1)=1 Seek(62,0)=1 Read(1,1344)=1344"},
        {"load, PNG image", LOAD, png_icon(), false, RCOK, "Read GetSize Seek", 0, 1, ""},
        // Four chunks and two frames.
        {"load, animated cursor", LOAD, ani, false, RCOK, "Read Seek IsEOF Tell GetSize", 6, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::TestHost host;
        host.exports.loadImageData = load_through;
        host.exports.getFileInfo = info_through;
        CallStream stream(c.file);
        stream.refuseRelativeSeeks = c.refuseRelative;
        through = &stream;
        glib::ANILoad sized;
        sized.preferredSize = 32;
        kit::Info info;
        const u32 r = c.call == INFO ? host.info(c.file, &info) : host.load(c.file, c.call == LOAD_32 ? &sized : nullptr);
        EXPECT_HAVE_WANT(kit::fourcc(r), kit::fourcc(c.want));
        EXPECT_HAVE_WANT(stream.ops(), c.ops);
        EXPECT_HAVE_WANT(stream.count("Tell"), c.tells);
        EXPECT_HAVE_WANT(stream.count("GetSize"), c.sizes);
        if (!c.calls.empty()) EXPECT_HAVE_WANT(stream.text(), c.calls);
    }
}

}  // namespace
