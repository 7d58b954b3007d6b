// A host of the plug-in, as a host image viewer drives it: it loads the
// module at run time, registers the formats, checks, describes and decodes
// every file named in DIR/files.txt, and writes one line per fact to OUT.
// Built for Windows (against tamb.dll, under Wine) and for Linux (against
// libtamb.so); both must write the same bytes.
//
//   conformance MODULE DIR OUT
#include "plugin/progress.h"
#include "glib/info.h"
#include "glib/page.h"
#include "plugin/codes.h"
#include "plugin/host.h"
#include "plugin/load_request.h"
#include "stream/mem_stream.h"

#if defined(_WIN32)
#include "win32/hardening.h"
extern "C" {
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) int __cdecl sprintf(char* out, const char* format, ...);
// Fills in the argument list from the C runtime, which the Windows entry point below needs because
// it replaces the usual startup code.
__declspec(dllimport) int __cdecl __getmainargs(int* argc, char*** argv, char*** env, int wildcards, int* startup);
__declspec(dllimport) void __cdecl exit(int code);
}
static void* open_module(const char* path) { return LoadLibraryA(path); }
static void* find_symbol(void* module, const char* name) { return GetProcAddress(module, name); }
#else
#include <dlfcn.h>
#include <stdio.h>

#include "platform/linux/accounting.h"
// RTLD_NOW resolves the module's symbols at once, so an unresolved one fails the load here and not
// in the middle of a run. RTLD_LOCAL keeps its names from satisfying those of modules loaded
// later.
static void* open_module(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void* find_symbol(void* module, const char* name) { return dlsym(module, name); }
#endif

namespace {

// The exports are found by name and cast to these types, so nothing checks a mismatch: a changed
// signature in the plug-in has to be changed here too.
typedef u32 (*GetFilterInfoFn)(i32, FilterList*);
typedef u32 (*CheckImageFormatFn)(VStream*, u32);
typedef u32 (*GetFileInfoFn)(const char*, SourceDesc*, glib::ANIInfo**);
typedef u32 (*LoadImageDataFn)(const char*, SourceDesc*, glib::ImageLoad*);

// Set by run() before anything else uses them.
GetFilterInfoFn getFilterInfo;
CheckImageFormatFn checkImageFormat;
GetFileInfoFn getFileInfo;
LoadImageDataFn loadImageData;

// The result file. run() opens it before the first line is written and closes it after the last.
plat::File* out;

void line(const char* text) {
    plat::fwrite(text, 1, plat::strlen(text), out);
    plat::fwrite("\n", 1, 1, out);
}

// Spells a four-byte code as text, highest byte first: 0x41424344 gives ABCD. The buffer needs
// five bytes. A zero byte ends the text early, so code 0 prints as nothing.
const char* code(u32 c, char* buffer) {
    for (int i = 0; i < 4; ++i) buffer[i] = static_cast<char>((c >> (24 - 8 * i)) & 0xFF);
    buffer[4] = 0;
    return buffer;
}

// The host's own stream over memory, handed to the check function: the
// library must drive it through the shared table of operations.
class HostStream : public VMemStream {
public:
    HostStream(u8* bytes, u32 length) : VMemStream(bytes, length), seeks(0), reads(0) {}
    bool Seek(i32 offset, i32 origin) override {
        ++seeks;
        return VMemStream::Seek(offset, origin);
    }
    u32 Read(void* destination, u32 size, u32 count) override {
        ++reads;
        return VMemStream::Read(destination, size, count);
    }
    // Both counts start at zero for each check; one_file() writes "driven" only when the library
    // has used both operations.
    int seeks;
    int reads;
};

FilterDesc* create_filter(u32, i32, i32, const char*, const char*, const char*, const char*);

// What the library passed for one descriptor, copied as text so that it can be printed after the
// registration call has returned. Longer texts are cut to fit.
struct Registered {
    u32 id;
    i32 signatureLength, signatureMode;
    char signature[16], extension[8], filterText[40], moduleName[8];
};
// Runs parallel to the host's descriptor list: registered[i] describes list.data[i]. Slot 0
// belongs to the empty entry that the list holds from the start.
Registered registered[8];
int registeredCount;

// Copies at most room - 1 characters and always terminates, so `room` must be at least 1. A null
// source gives an empty text.
void copy_text(char* to, const char* from, usize room) {
    usize i = 0;
    if (from != nullptr)
        for (; from[i] != 0 && i + 1 < room; ++i) to[i] = from[i];
    to[i] = 0;
}

// The callback the library uses to create its descriptors. It records the arguments and returns a
// fresh descriptor for the library to fill in.
FilterDesc* create_filter(u32 id, i32 signatureLength, i32 signatureMode, const char* signature,
                          const char* extension, const char* filterText, const char* moduleName) {
    // The mask keeps the index within the eight slots; index 8 would reuse slot 0.
    Registered& r = registered[registeredCount++ & 7];
    r.id = id;
    r.signatureLength = signatureLength;
    r.signatureMode = signatureMode;
    // A null signature is spelled out, so the output tells it from an empty one.
    copy_text(r.signature, signature != nullptr ? signature : "(null)", sizeof r.signature);
    copy_text(r.extension, extension, sizeof r.extension);
    copy_text(r.filterText, filterText, sizeof r.filterText);
    copy_text(r.moduleName, moduleName, sizeof r.moduleName);
    return new FilterDesc();
}

void* alloc_pixels(u32 width, u32 height, u32, u32) {
    // Widened before multiplying: 65536 x 65536 pixels would wrap to 0 in 32 bits. An empty
    // picture, or one of 2 GB and more, is refused with null; 32768 x 16384 is just over the
    // limit.
    u64 bytes = static_cast<u64>(width) * height * 4;
    if (bytes == 0 || bytes > 0x7FFFFFFFu) return nullptr;
    return plat::VirtualAlloc(nullptr, static_cast<usize>(bytes), plat::MEM_COMMIT | plat::MEM_RESERVE,
                              plat::PAGE_READWRITE);
}

void release_pixels(void* pixels) {
    // MEM_RELEASE frees the whole block and takes a size of 0.
    if (pixels != nullptr) plat::VirtualFree(pixels, 0, plat::MEM_RELEASE);
}

// The progress position at which the host cancels; 0 lets the load run to its end.
i32 cancelAt;
u32 progress_calls;
// Returns 0 to cancel and 1 to go on. The calls are counted over the whole run and written last,
// so a system that reports progress more or less often gives different output.
u32 progress(ProgressDesc* p) {
    ++progress_calls;
    return cancelAt != 0 && p->current == cancelAt ? 0 : 1;
}

// FNV-1a: the XOR comes before the multiplication, which is meant to wrap. No bytes give the start
// value, which differs from the 0 that report_pages() writes for a page without pixels.
u64 fnv(const u8* bytes, usize n) {
    u64 h = 0xCBF29CE484222325ull;
    for (usize i = 0; i < n; ++i) {
        h ^= bytes[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

// Fills from the right, with leading zeros, so the text is always 16 digits and `to` needs 17
// bytes: 255 ends in 00ff.
void hex64(u64 v, char* to) {
    const char* digits = "0123456789abcdef";
    for (int i = 15; i >= 0; --i) {
        to[i] = digits[v & 15];
        v >>= 4;
    }
    to[16] = 0;
}

void number(i64 v, char* to) {
    char tmp[24];
    int n = 0;
    bool negative = v < 0;
    // Negating the smallest i64 would overflow. Adding 1 first brings it into range, and the 1 is
    // given back as unsigned: -5 becomes -4, then 4, then 5.
    u64 u = negative ? static_cast<u64>(-(v + 1)) + 1 : static_cast<u64>(v);
    // Digits come out lowest first and are reversed below. The body runs once even for 0, which
    // gives "0".
    do {
        tmp[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    int i = 0;
    if (negative) to[i++] = '-';
    while (n > 0) to[i++] = tmp[--n];
    to[i] = 0;
}

// Concatenates texts into a line; a small formatter the same on both systems.
struct Line {
    char text[512];
    // The length so far. An append stops when 511 characters are reached and drops the rest, and
    // it leaves the text terminated.
    usize n = 0;
    Line& s(const char* t) {
        while (*t != 0 && n + 1 < sizeof text) text[n++] = *t++;
        text[n] = 0;
        return *this;
    }
    Line& i(i64 v) {
        char b[24];
        number(v, b);
        return s(b);
    }
    Line& c(u32 v) {
        char b[8];
        return s(code(v, b));
    }
    void emit() { line(text); }
};

void report_pages(const char* name, const char* how, u32 result, SourceDesc& source) {
    Line().s(name).s(" load ").s(how).s(" ").c(result).s(" pages ").i(source.pages.count).s(" owns ").i(source.pages.owns).emit();
    for (u32 i = 0; i < source.pages.count; ++i) {
        glib::IDEPage* p = source.pages.data[i];
        char h[17];
        // Four bytes per pixel are hashed, whatever bit depth the page reports for its source.
        hex64(p->pixels != nullptr ? fnv(reinterpret_cast<const u8*>(p->pixels), usize(p->width) * p->height * 4) : 0, h);
        Line().s(name).s("   page ").i(i).s(" ").i(p->width).s("x").i(p->height).s(" bpp ").i(p->bitsPerPixel)
            .s(" delay ").i(p->delay).s(" hash ").s(h).emit();
    }
}

// Destroys the pages through the host's own code, freeing the pixels that
// the host allocated.
void clear(SourceDesc& source) {
    // Both ownership marks are set before the list is emptied: the page's own mark lets it free
    // its pixels, the list's mark lets set_size(0) destroy the pages. The list's mark is then put
    // back as the library left it.
    for (u32 i = 0; i < source.pages.count; ++i) source.pages.data[i]->ownsData = true;
    bool owned = source.pages.owns;
    source.pages.owns = true;
    source.pages.set_size(0);
    source.pages.owns = owned;
}

// Returns a buffer that the caller frees with plat::free, or null when the file cannot be opened.
u8* read_file(const char* path, u32* length) {
    plat::File* f = plat::fopen(path, "rb");
    if (f == nullptr) return nullptr;
    plat::fseek(f, 0, 2);
    long size = plat::ftell(f);
    plat::fseek(f, 0, 0);
    // At least one byte is requested, so an empty file still gives a buffer and is not mistaken
    // for an unreadable one.
    u8* bytes = static_cast<u8*>(plat::malloc(size > 0 ? size : 1));
    *length = static_cast<u32>(plat::fread(bytes, 1, size > 0 ? size : 0, f));
    plat::fclose(f);
    return bytes;
}

// Takes one fixture through the check, the description and seven ways of loading. The order of the
// lines is part of the result, since the output of both systems is compared byte by byte.
void one_file(const char* dir, const char* name, FilterList& filters) {
    char path[600];
    Line p;
    p.s(dir).s("/").s(name);
    copy_text(path, p.text, sizeof path);
    u32 length = 0;
    u8* bytes = read_file(path, &length);
    if (bytes == nullptr) {
        Line().s(name).s(" unreadable").emit();
        return;
    }

    // The check through the registered descriptors, with the host's own stream.
    for (u32 i = 0; i < filters.filters->count; ++i) {
        FilterDesc* d = filters.filters->data[i];
        // Passes over the empty first entry and any descriptor without a check.
        if (d == nullptr || d->checkFormat == nullptr) continue;
        // A new stream for each descriptor, so that a check does not inherit the position or the
        // counts of the one before.
        HostStream stream(bytes, length);
        u32 r = d->checkFormat(&stream, registered[i].id);
        Line().s(name).s(" check ").c(registered[i].id).s(" ").c(r).s(stream.seeks > 0 && stream.reads > 0 ? " driven" : " untouched").emit();
    }

    // Description, by path and from memory; the record is destroyed here.
    for (int memory = 0; memory < 2; ++memory) {
        SourceDesc source;
        // The path is passed in both rounds; what changes is whether the file's bytes come with
        // it.
        source.memory = memory ? bytes : nullptr;
        source.memoryLength = memory ? length : 0;
        glib::ANIInfo* info = nullptr;
        u32 r = getFileInfo(path, &source, &info);
        Line l;
        l.s(name).s(memory ? " info memory " : " info path ").c(r);
        if (info != nullptr) {
            l.s(" ").c(info->formatId).s(" ").i(info->width).s("x").i(info->height).s(" bpp ").i(info->bitsPerPixel)
                .s(" count ").i(info->imageCount).s(" size ").i(info->fileSize).s(" name ")
                .s(info->formatName != nullptr ? info->formatName : "(none)");
            // The line has already copied the format's name, so the record can go before the line
            // is written.
            glib::BaseFormatDesc* base = info;
            delete base;
        }
        l.emit();
    }

    struct Way {
        const char* how;
        bool memory;
        int request;  // 0 none, 1 plain ImageLoad, 2 ANILoad of the size, 3 ANILoad all
        i32 cancel;
        u32 size;
    } ways[] = {
        {"path", false, 0, 0, 0}, {"memory", true, 0, 0, 0}, {"plain-request", true, 1, 0, 0},
        {"size-32", true, 2, 0, 32}, {"size-48", true, 2, 0, 48}, {"size-all", false, 3, 0, 0},
        {"cancel-2", true, 0, 2, 0},
    };
    for (const Way& w : ways) {
        SourceDesc source;
        source.allocPixels = alloc_pixels;
        source.releasePixels = release_pixels;
        source.progress = progress;
        source.progressContext = 77;
        source.memory = w.memory ? bytes : nullptr;
        source.memoryLength = w.memory ? length : 0;
        // Set again for each way, so the cancelled load does not affect the next file.
        cancelAt = w.cancel;
        glib::ImageLoad plain;
        glib::ANILoad sized;
        // Only request 2 asks for a particular size; request 3 sends the same structure with all
        // bits set.
        sized.preferredSize = w.request == 2 ? w.size : 0xFFFFFFFFu;
        glib::ImageLoad* request = w.request == 1 ? &plain : w.request >= 2 ? &sized : nullptr;
        u32 r = loadImageData(path, &source, request);
        report_pages(name, w.how, r, source);
        // Comes after the report, which still reads the pages and their pixels.
        clear(source);
    }
    plat::free(bytes);
}

// Each failure has its own exit code: 2 wrong arguments, 3 module not loaded, 4 an export missing,
// 5 output not opened, 6 files.txt not read, and on Linux 7 for pixel blocks left over or wrongly
// released.
int run(int argc, char** argv) {
    if (argc != 4) return 2;
    void* module = open_module(argv[1]);
    if (module == nullptr) return 3;
    getFilterInfo = reinterpret_cast<GetFilterInfoFn>(find_symbol(module, "GetFilterInfo"));
    checkImageFormat = reinterpret_cast<CheckImageFormatFn>(find_symbol(module, "CheckImageFormat"));
    getFileInfo = reinterpret_cast<GetFileInfoFn>(find_symbol(module, "GetFileInfo"));
    loadImageData = reinterpret_cast<LoadImageDataFn>(find_symbol(module, "LoadImageData"));
    if (!getFilterInfo || !checkImageFormat || !getFileInfo || !loadImageData) return 4;
    // Binary mode keeps Windows from turning a newline into two bytes, which would make the two
    // outputs differ.
    out = plat::fopen(argv[3], "wb");
    if (out == nullptr) return 5;

    // Registration into a list that already holds one descriptor.
    gen::array_ptr<FilterDesc> list(1, 1, 1);
    list.add(nullptr);
    FilterList filters;
    filters.createFilter = create_filter;
    filters.filters = &list;
    // Starts at 0, so the version printed below is one the module has written.
    filters.interfaceVersion = 0;
    // Starts at 1 to match the entry already in the list; from 0, the ids passed to the checks
    // would be off by one.
    registeredCount = 1;
    registered[0].id = 0;
    // The line depends on left-to-right evaluation, which C++ guarantees for such chains from
    // C++17 on: the registration has to run before the version and the counts are read.
    Line().s("register ").c(getFilterInfo(0, &filters)).s(" version ").i(filters.interfaceVersion)
        .s(" count ").i(list.count).s(" capacity ").i(list.capacity).emit();
    for (u32 i = 1; i < list.count; ++i) {
        FilterDesc* d = list.data[i];
        Registered& r = registered[i];
        Line().s("filter ").c(r.id).s(" ").i(r.signatureLength).s(" ").i(r.signatureMode).s(" ").s(r.signature)
            .s(" ").s(r.extension).s(" ").s(r.filterText).s(" ").s(r.moduleName).s(" flag ").i(d->filterFlag)
            .s(d->checkFormat == nullptr ? " no-check" : d->checkFormat == checkImageFormat ? " check-export" : " check-other")
            .emit();
    }
    // Shift the table so that registered[i] matches list.data[i].
    list.data[0] = nullptr;

    // Fixture names, one per line.
    char listPath[600];
    Line lp;
    lp.s(argv[2]).s("/files.txt");
    copy_text(listPath, lp.text, sizeof listPath);
    u32 length = 0;
    u8* names = read_file(listPath, &length);
    if (names == nullptr) return 6;
    usize start = 0;
    // Goes one step past the end so that a last name without a newline is handled too; the length
    // is tested first, so names[length] is not read. For "a\nb" the names end at i = 1 and i = 3.
    for (usize i = 0; i <= length; ++i) {
        if (i == length || names[i] == '\n') {
            // Blank lines are skipped.
            if (i > start) {
                char name[256];
                usize n = i - start < 255 ? i - start : 255;
                plat::memcpy(name, names + start, n);
                name[n] = 0;
                one_file(argv[2], name, filters);
            }
            start = i + 1;
        }
    }
    plat::free(names);
    Line().s("progress calls ").i(progress_calls).emit();
    plat::fclose(out);
#if !defined(_WIN32)
    // Host and plug-in share one pixel-memory table: everything either of
    // them allocated has been released, once.
    plat::VirtualStats stats = plat::virtual_stats();
    if (stats.blocksLive != 0 || stats.badFrees != 0) {
        // Goes to stderr, because the output file is already closed and must stay the same on both
        // systems.
        fprintf(stderr, "pixel blocks live: %llu, bad releases: %llu\n", stats.blocksLive, stats.badFrees);
        return 7;
    }
#endif
    return 0;
}

}  // namespace

#if defined(_WIN32)
// Unprotected: the cookie changes during the call.
extern "C" __attribute__((no_stack_protector)) void mainCRTStartup() {
    // This is the process's first code, so the cookie has to be set before run() or another
    // protected function stores it in a frame.
    tamb_init_security_cookie();
    int argc = 0, startup = 0;
    char** argv = nullptr;
    char** env = nullptr;
    __getmainargs(&argc, &argv, &env, 0, &startup);
    // An entry point has no caller that expects it back, so the process ends here with run()'s
    // result as its exit code.
    exit(run(argc, argv));
}
#else
int main(int argc, char** argv) { return run(argc, argv); }
#endif
