// Which operations the exports ask of a stream, in what order, and what
// they answer when the stream refuses one: a host's stream may do no more
// than the interface promises, so every call beyond the agreed ones is a
// call some host cannot answer.
#include <gtest/gtest.h>

#include "plugin/codes.h"
#include "plugin/exports.h"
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

}  // namespace
