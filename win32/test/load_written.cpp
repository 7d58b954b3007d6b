// A Windows program that loads icons and cursors as the platform does and
// prints what it got back, run under Wine by the test
// win32_written_files_under_wine on the files `tamb create` writes.
//
//   load_written icon|cursor|ani FILE W H
//
// loads FILE (LoadImageW at W x H, or LoadCursorFromFileW for an animated
// cursor), and prints one line "W H HOTX HOTY", one line of the colour
// bitmap's pixels (8 hex digits each, BGRA in memory order read as a
// little-endian word, top row first) and one line of the mask's bits (0 or
// 1 per pixel, top row first).
#include "win32/hardening.h"

extern "C" {
__declspec(dllimport) int __cdecl printf(const char* format, ...);
__declspec(dllimport) int __cdecl fflush(void* stream);
__declspec(dllimport) int __cdecl strcmp(const char* a, const char* b);
__declspec(dllimport) int __cdecl __getmainargs(int* argc, char*** argv, char*** env, int wildcards, int* startup);
__declspec(dllimport) void* __cdecl malloc(unsigned size);
__declspec(dllimport) void __cdecl free(void* p);
__declspec(dllimport) void __cdecl exit(int code);
}

namespace {

typedef void* HANDLE;

struct IconInfo {
    int fIcon;
    unsigned xHotspot, yHotspot;
    HANDLE hbmMask, hbmColor;
};

struct BitmapInfo {
    unsigned biSize;
    int biWidth, biHeight;
    unsigned short biPlanes, biBitCount;
    unsigned biCompression, biSizeImage;
    int biXPelsPerMeter, biYPelsPerMeter;
    unsigned biClrUsed, biClrImportant;
    unsigned colours[2];
};
static_assert(sizeof(BitmapInfo) == 48, "BITMAPINFO with two colours");

struct Bitmap {
    int bmType, bmWidth, bmHeight, bmWidthBytes;
    unsigned short bmPlanes, bmBitsPixel;
    void* bmBits;
};

}  // namespace

extern "C" {
__declspec(dllimport) HANDLE __stdcall LoadImageW(HANDLE instance, const wchar_t* name, unsigned type, int cx, int cy,
                                                  unsigned flags);
__declspec(dllimport) HANDLE __stdcall LoadCursorFromFileW(const wchar_t* name);
__declspec(dllimport) int __stdcall GetIconInfo(HANDLE icon, IconInfo* info);
__declspec(dllimport) int __stdcall DestroyIcon(HANDLE icon);
__declspec(dllimport) int __stdcall DestroyCursor(HANDLE cursor);
__declspec(dllimport) HANDLE __stdcall GetDC(HANDLE window);
__declspec(dllimport) int __stdcall ReleaseDC(HANDLE window, HANDLE dc);
__declspec(dllimport) int __stdcall GetDIBits(HANDLE dc, HANDLE bitmap, unsigned start, unsigned lines, void* bits,
                                              BitmapInfo* info, unsigned usage);
__declspec(dllimport) int __stdcall GetObjectW(HANDLE object, int size, void* out);
__declspec(dllimport) int __stdcall DeleteObject(HANDLE object);
}

namespace {

const unsigned IMAGE_ICON = 1, IMAGE_CURSOR = 2, LR_LOADFROMFILE = 0x10;

int fail(const char* what) {
    printf("error: %s\n", what);
    fflush(nullptr);
    return 1;
}

unsigned number(const char* s) {
    unsigned n = 0;
    while (*s >= '0' && *s <= '9') n = n * 10 + unsigned(*s++ - '0');
    return n;
}

// Rows of the bitmap, top first, as 32-bit pixels or 1-bit mask rows.
bool rows_of(HANDLE dc, HANDLE bitmap, int width, int height, unsigned bits, void* out) {
    BitmapInfo info = {};
    info.biSize = 40;
    info.biWidth = width;
    info.biHeight = -height;
    info.biPlanes = 1;
    info.biBitCount = static_cast<unsigned short>(bits);
    return GetDIBits(dc, bitmap, 0, unsigned(height), out, &info, 0) == height;
}

int show(HANDLE handle) {
    IconInfo info = {};
    if (!GetIconInfo(handle, &info)) return fail("GetIconInfo");
    Bitmap mask = {};
    if (GetObjectW(info.hbmMask, sizeof mask, &mask) == 0) return fail("GetObjectW");
    const int width = mask.bmWidth;
    // A monochrome icon's mask holds the AND and XOR halves; ours have colour.
    const int height = info.hbmColor != nullptr ? mask.bmHeight : mask.bmHeight / 2;
    printf("%d %d %u %u\n", width, height, info.xHotspot, info.yHotspot);
    HANDLE dc = GetDC(nullptr);
    unsigned* pixels = static_cast<unsigned*>(malloc(unsigned(width * height) * 4));
    const int maskStride = (width + 31) / 32 * 4;
    unsigned char* maskRows = static_cast<unsigned char*>(malloc(unsigned(maskStride * mask.bmHeight)));
    int status = 0;
    if (info.hbmColor == nullptr || !rows_of(dc, info.hbmColor, width, height, 32, pixels)) {
        status = fail("GetDIBits colour");
    } else if (!rows_of(dc, info.hbmMask, width, height, 1, maskRows)) {
        status = fail("GetDIBits mask");
    } else {
        for (int i = 0; i < width * height; ++i) printf("%08x", pixels[i]);
        printf("\n");
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) printf("%c", (maskRows[y * maskStride + x / 8] >> (7 - x % 8)) & 1 ? '1' : '0');
        printf("\n");
    }
    free(pixels);
    free(maskRows);
    ReleaseDC(nullptr, dc);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    fflush(nullptr);
    return status;
}

int run(int argc, char** argv) {
    if (argc != 5) return fail("usage: load_written icon|cursor|ani FILE W H");
    // Test paths are ASCII: widened byte by byte.
    wchar_t path[1024];
    int n = 0;
    for (; argv[2][n] != 0 && n < 1023; ++n) path[n] = static_cast<unsigned char>(argv[2][n]);
    path[n] = 0;
    const int w = int(number(argv[3])), h = int(number(argv[4]));
    const bool icon = strcmp(argv[1], "icon") == 0, ani = strcmp(argv[1], "ani") == 0;
    HANDLE handle = ani ? LoadCursorFromFileW(path)
                        : LoadImageW(nullptr, path, icon ? IMAGE_ICON : IMAGE_CURSOR, w, h, LR_LOADFROMFILE);
    if (handle == nullptr) return fail(ani ? "LoadCursorFromFileW" : "LoadImageW");
    const int status = show(handle);
    if (icon)
        DestroyIcon(handle);
    else
        DestroyCursor(handle);
    return status;
}

}  // namespace

// Unprotected: the cookie changes during the call.
extern "C" __attribute__((no_stack_protector)) void mainCRTStartup() {
    tamb_init_security_cookie();
    int argc = 0, startup = 0;
    char** argv = nullptr;
    char** env = nullptr;
    __getmainargs(&argc, &argv, &env, 0, &startup);
    const int status = run(argc, argv);
    fflush(nullptr);
    exit(status);
}
