/* The C library through its header alone: files written by its writer and
 * read back, every error a caller can meet, the limits, ownership (the
 * sanitizer and valgrind runs find what leaks) and two threads at once. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tamb/tamb.h"

/* Counted on the main thread alone; decode_many reports through its job instead, as this increment
   is not atomic. */
static int failures = 0;

/* A failed check is printed and counted but does not stop the test, so later lines run even when
   an earlier one failed. The do-while makes the macro a single statement, usable under an if or a
   for without braces. */
#define CHECK(cond)                                                          \
    do {                                                                     \
        if (!(cond)) {                                                       \
            fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                      \
        }                                                                    \
    } while (0)
/* The call runs once and its answer is kept in got_, so it may have side effects. The wanted value
   is evaluated again when the message is printed, so it should have none. */
#define CHECK_STATUS(call, want)                                             \
    do {                                                                     \
        int got_ = (call);                                                   \
        if (got_ != (want)) {                                                \
            fprintf(stderr, "%s:%d: %s answered %d (%s), want %d\n", __FILE__, __LINE__, #call, got_, \
                    tamb_error_text(got_), (want));                          \
            ++failures;                                                      \
        }                                                                    \
    } while (0)

/* A 2 x 2 RGBA PNG: red, half-transparent green, transparent blue, and an
 * opaque dark grey. Byte 66 is the last of its IDAT chunk's CRC. */
static const uint8_t png_2x2[79] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00,
    0x16, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x08, 0x1b, 0x18, 0x40, 0x34,
    0x97, 0x88, 0xdc, 0x7f, 0x00, 0x37, 0x80, 0x05, 0xb8, 0x8a, 0xad, 0xee, 0x22, 0x00, 0x00, 0x00, 0x00, 0x49,
    0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
/* Straight alpha: the transparent blue pixel keeps its 255, which the premultiplied checks later
   rely on to see it drop to 0. */
static const uint8_t png_2x2_rgba[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255};

/* Opaque and half-transparent pixels that differ everywhere. */
static uint8_t *pattern(uint32_t w, uint32_t h, uint32_t seed) {
    /* The caller frees the result. Rows are packed, four bytes to a pixel, in the layout
       tamb_write_image takes as rgba. */
    uint8_t *p = (uint8_t *)malloc((size_t)w * h * 4);
    uint32_t i;
    for (i = 0; i < w * h; ++i) {
        /* Each channel has its own factor and offset, so swapped channels or shifted rows change
           the bytes. With seed 1, pixel 0 is 1, 3, 5, 255 and pixel 1 is 8, 16, 34, 65. The casts
           wrap the values at 256. */
        p[i * 4 + 0] = (uint8_t)(i * 7 + seed);
        p[i * 4 + 1] = (uint8_t)(i * 13 + seed * 3);
        p[i * 4 + 2] = (uint8_t)(i * 29 + seed * 5);
        /* Alpha is 255 for every third pixel and otherwise 64 to 191, so it never reaches 0 and no
           pixel's colour depends on how full transparency is treated. */
        p[i * 4 + 3] = (uint8_t)(i % 3 == 0 ? 255 : 64 + i % 128);
    }
    return p;
}

static tamb_write_image bitmap(const uint8_t *rgba, uint32_t w, uint32_t h) {
    tamb_write_image im;
    /* Zeroing leaves png null, so the writer takes rgba, and bits 0, which it takes as 32. The hot
       spot is 0, 0. The pixels are borrowed, not copied, and must outlive the write. */
    memset(&im, 0, sizeof im);
    im.rgba = rgba;
    im.width = w;
    im.height = h;
    return im;
}

static tamb_write_image png_image(const uint8_t *png, size_t size) {
    /* rgba stays null and png is set; the edges still have to be given, and 2 x 2 fits the one PNG
       used here. */
    tamb_write_image im = bitmap(NULL, 2, 2);
    im.png = png;
    im.png_size = size;
    return im;
}

/* An icon of 16, 32 (bitmaps) and a 2 x 2 PNG, in *out. */
struct file {
    /* Comes from the library, so it goes back through tamb_free_buffer, not through
       tamb_picture_free. */
    void *data;
    size_t size;
};

/* The order fixes the indexes the tests use: 0 is 16 x 16, 1 is 32 x 32 and 2 is the PNG. */
static struct file write_icon_file(tamb_ctx *ctx, const uint8_t *p16, const uint8_t *p32, const uint8_t *png) {
    struct file f;
    tamb_write_image images[3];
    images[0] = bitmap(p16, 16, 16);
    images[1] = bitmap(p32, 32, 32);
    /* The parameter is a pointer and carries no length, so png has to point at exactly as many
       bytes as png_2x2 holds; bad_png in read_errors is declared with that size for this reason. */
    images[2] = png_image(png, sizeof png_2x2);
    CHECK_STATUS(tamb_write_icon(ctx, TAMB_FORMAT_ICON, images, 3, &f.data, &f.size), TAMB_OK);
    return f;
}

static void icon_round_trip(void) {
    tamb_ctx *ctx = tamb_new();
    uint8_t *p16 = pattern(16, 16, 1), *p32 = pattern(32, 32, 2);
    struct file f = write_icon_file(ctx, p16, p32, png_2x2);
    tamb_info info;
    tamb_image_info ii;
    tamb_picture pic;
    /* 99 is no index of this file, so a tamb_choose that left it unset would be noticed. */
    uint32_t count = 0, chosen = 99, i;
    const uint8_t *want[3];
    uint32_t edges[3] = {16, 32, 2};
    want[0] = p16;
    want[1] = p32;
    want[2] = png_2x2_rgba;

    CHECK_STATUS(tamb_open_memory(ctx, f.data, f.size), TAMB_OK);
    tamb_free_buffer(f.data); /* the context keeps its own copy */
    CHECK_STATUS(tamb_get_info(ctx, &info), TAMB_OK);
    /* An icon has no frames or steps; its images are counted directly and are reached through
       TAMB_ICON_FRAME. */
    CHECK(info.format == TAMB_FORMAT_ICON && info.image_count == 3 && info.frame_count == 0 && info.step_count == 0);
    CHECK(info.still_frame == TAMB_ICON_FRAME && strcmp(info.title, "") == 0);
    CHECK_STATUS(tamb_count_images(ctx, TAMB_STILL, &count), TAMB_OK);
    CHECK(count == 3);
    for (i = 0; i < 3; ++i) {
        CHECK_STATUS(tamb_get_image(ctx, TAMB_ICON_FRAME, i, &ii), TAMB_OK);
        CHECK(ii.index == i && ii.frame == -1 && ii.width == edges[i] && ii.height == edges[i]);
        /* The bitmaps were written with bits 0 and read back as 32. Comparing png with (i == 2)
           also requires the flag to be exactly 0 or 1. */
        CHECK(ii.entry_width == edges[i] && ii.bits_per_pixel == 32 && ii.png == (i == 2) && !ii.cursor);
        CHECK(ii.can_show && ii.header_status == TAMB_OK && ii.bytes > 0);
        /* With a null buffer the library allocates the pixels, so owned is set and the picture
           must be freed. */
        CHECK_STATUS(tamb_decode_image(ctx, TAMB_ICON_FRAME, i, TAMB_RGBA, NULL, 0, &pic), TAMB_OK);
        CHECK(pic.width == edges[i] && pic.height == edges[i] && pic.owned && pic.index == i);
        /* Byte for byte, so half-transparent pixels must come back without any rounding from
           premultiplying. */
        CHECK(pic.pixels != NULL && memcmp(pic.pixels, want[i], (size_t)edges[i] * edges[i] * 4) == 0);
        tamb_picture_free(&pic);
        /* The free clears the pointer, which makes a second free of the same picture harmless. */
        CHECK(pic.pixels == NULL);
    }
    /* The first choice is what decode_best decodes. */
    CHECK_STATUS(tamb_choose(ctx, TAMB_ICON_FRAME, 30, &chosen), TAMB_OK);
    CHECK_STATUS(tamb_decode_best(ctx, TAMB_ICON_FRAME, 30, TAMB_RGBA, NULL, 0, &pic), TAMB_OK);
    /* Which image suits 30 is left open; what counts is that the choice and the decode agree. */
    CHECK(pic.index == chosen && pic.width == edges[chosen]);
    tamb_picture_free(&pic);
    CHECK_STATUS(tamb_decode_best(ctx, TAMB_STILL, 0, TAMB_RGBA, NULL, 0, &pic), TAMB_OK);
    CHECK(pic.width == 32); /* 0 asks for the largest */
    tamb_picture_free(&pic);

    /* The pixel formats, from the PNG's pixels. */
    CHECK_STATUS(tamb_decode_image(ctx, -1, 2, TAMB_BGRA, NULL, 0, &pic), TAMB_OK);
    /* Channel c of pixel p lies at p * 4 + c. In BGRA the red pixel is 0, 0, 255, 255, and
       half-transparent green has 255 at byte 5 and 128 at byte 7. */
    CHECK(pic.pixels[0] == 0 && pic.pixels[2] == 255 && pic.pixels[4 + 1] == 255 && pic.pixels[4 + 3] == 128);
    tamb_picture_free(&pic);
    CHECK_STATUS(tamb_decode_image(ctx, -1, 2, TAMB_RGBA_PREMULTIPLIED, NULL, 0, &pic), TAMB_OK);
    /* Green 255 at alpha 128 premultiplies to 128, with one either way allowed for rounding. Blue
       at alpha 0 becomes 0. */
    CHECK(pic.pixels[0] == 255 && pic.pixels[4 + 1] >= 127 && pic.pixels[4 + 1] <= 129 && pic.pixels[8 + 2] == 0);
    /* The opaque pixel must pass through unchanged, as alpha 255 scales by one. */
    CHECK(pic.pixels[12] == 10 && pic.pixels[13] == 20 && pic.pixels[14] == 30);
    tamb_picture_free(&pic);
    CHECK_STATUS(tamb_decode_image(ctx, -1, 2, TAMB_BGRA_PREMULTIPLIED, NULL, 0, &pic), TAMB_OK);
    /* Premultiplied and swapped together: the third pixel's blue, now its first byte, is 0, and
       the last pixel starts with its blue, 30. */
    CHECK(pic.pixels[2] == 255 && pic.pixels[8 + 0] == 0 && pic.pixels[12] == 30);
    tamb_picture_free(&pic);
    /* 7 is not one of the pixel formats, so the request itself is refused although the image is
       good. */
    CHECK_STATUS(tamb_decode_image(ctx, -1, 2, 7, NULL, 0, &pic), TAMB_ERROR_ARGUMENT);

    free(p16);
    free(p32);
    tamb_free(ctx);
}

static void caller_buffer(void) {
    tamb_ctx *ctx = tamb_new();
    uint8_t *p16 = pattern(16, 16, 3), *p32 = pattern(32, 32, 4);
    struct file f = write_icon_file(ctx, p16, p32, png_2x2);
    /* Declared as uint32_t to be aligned for pixels. The 4 spare bytes let the same 4096 bytes
       start at offset 1 further down and still end inside the block. */
    uint32_t *buffer = (uint32_t *)malloc(32 * 32 * 4 + 4);
    tamb_picture pic;

    CHECK_STATUS(tamb_open_memory(ctx, f.data, f.size), TAMB_OK);
    /* Too small: the size needed comes back, and nothing is decoded. */
    CHECK_STATUS(tamb_decode_best(ctx, -1, 32, TAMB_RGBA, buffer, 16 * 16 * 4, &pic), TAMB_ERROR_BUFFER);
    /* 1024 bytes were offered where 4096 are needed. The edges are filled in all the same, so a
       caller can allocate and ask again. */
    CHECK(pic.width == 32 && pic.height == 32 && pic.pixels == NULL);
    CHECK(strstr(tamb_reason(ctx), "buffer") != NULL);
    CHECK_STATUS(tamb_decode_best(ctx, -1, 32, TAMB_RGBA, buffer, 32 * 32 * 4, &pic), TAMB_OK);
    /* The picture points at the caller's memory itself and owned is clear, which tells
       tamb_picture_free to leave it alone. */
    CHECK(pic.pixels == (uint8_t *)buffer && !pic.owned && memcmp(buffer, p32, 32 * 32 * 4) == 0);
    tamb_picture_free(&pic); /* frees nothing of the caller's */
    /* The size is enough here, so what is refused is the odd address: pixels have to start at an
       aligned one. */
    CHECK_STATUS(tamb_decode_image(ctx, -1, 0, TAMB_RGBA, (uint8_t *)buffer + 1, 32 * 32 * 4, &pic),
                 TAMB_ERROR_ARGUMENT);
    free(buffer);
    tamb_free_buffer(f.data);
    free(p16);
    free(p32);
    tamb_free(ctx);
}

static void cursor_and_animation(void) {
    tamb_ctx *ctx = tamb_new();
    uint8_t *a = pattern(32, 32, 5), *b = pattern(32, 32, 6);
    tamb_write_image cur = bitmap(a, 32, 32), frame_a = bitmap(a, 32, 32), frame_b = bitmap(b, 32, 32);
    tamb_write_frame frames[2];
    tamb_animation anim;
    /* Three steps over two frames, so that a mix-up of the two counts shows. 100 and 200 ms are 6
       and 12 jiffies of 1/60 second, whole numbers, so the delays read back exactly. */
    uint32_t sequence[3] = {0, 1, 0}, delays[3] = {100, 200, 100}, i;
    tamb_info info;
    tamb_step step;
    tamb_image_info ii;
    tamb_picture pic;
    void *data;
    size_t size;

    /* Two unequal values, so swapped axes would be caught; both lie inside the 32 x 32 image. */
    cur.hotspot_x = 5;
    cur.hotspot_y = 30;
    CHECK_STATUS(tamb_write_icon(ctx, TAMB_FORMAT_CURSOR, &cur, 1, &data, &size), TAMB_OK);
    CHECK_STATUS(tamb_open_memory(ctx, data, size), TAMB_OK);
    tamb_free_buffer(data);
    CHECK_STATUS(tamb_get_info(ctx, &info), TAMB_OK);
    CHECK(info.format == TAMB_FORMAT_CURSOR);
    CHECK_STATUS(tamb_get_image(ctx, -1, 0, &ii), TAMB_OK);
    CHECK(ii.cursor && ii.hotspot_x == 5 && ii.hotspot_y == 30);
    CHECK_STATUS(tamb_decode_best(ctx, TAMB_STILL, 32, TAMB_RGBA, NULL, 0, &pic), TAMB_OK);
    CHECK(pic.cursor && pic.hotspot_x == 5 && pic.hotspot_y == 30 && memcmp(pic.pixels, a, 32 * 32 * 4) == 0);
    tamb_picture_free(&pic);

    /* Only x is set; y stays 0 from bitmap(). */
    frame_a.hotspot_x = frame_b.hotspot_x = 1;
    /* The animation borrows everything it points to, so the images, frames, sequence and delays
       stay in scope until the write returns. */
    frames[0].images = &frame_a;
    frames[1].images = &frame_b;
    frames[0].count = frames[1].count = 1;
    memset(&anim, 0, sizeof anim);
    anim.frame_format = TAMB_FORMAT_CURSOR;
    anim.frames = frames;
    anim.frame_count = 2;
    anim.sequence = sequence;
    anim.step_count = 3;
    anim.delays_ms = delays;
    anim.title = "Busy";
    anim.author = "Someone";
    CHECK_STATUS(tamb_write_animation(ctx, &anim, &data, &size), TAMB_OK);
    CHECK_STATUS(tamb_open_memory(ctx, data, size), TAMB_OK);
    tamb_free_buffer(data);
    CHECK_STATUS(tamb_get_info(ctx, &info), TAMB_OK);
    CHECK(info.format == TAMB_FORMAT_ANIMATION && info.frame_count == 2 && info.step_count == 3);
    /* In an animation the images belong to frames, so the file itself counts none and its still
       picture comes from frame 0. */
    CHECK(info.image_count == 0 && info.still_frame == 0);
    CHECK(strcmp(info.title, "Busy") == 0 && strcmp(info.author, "Someone") == 0);
    for (i = 0; i < 3; ++i) {
        CHECK_STATUS(tamb_get_step(ctx, i, &step), TAMB_OK);
        CHECK(step.frame == sequence[i] && step.delay_ms == (int32_t)delays[i]);
        /* A step only names a frame and a delay; the pixels are asked for by frame, so frame 0 is
           decoded twice in this loop. */
        CHECK_STATUS(tamb_decode_best(ctx, (int32_t)step.frame, 32, TAMB_RGBA, NULL, 0, &pic), TAMB_OK);
        CHECK(pic.frame == (int32_t)step.frame && pic.hotspot_x == 1);
        CHECK(memcmp(pic.pixels, step.frame == 0 ? a : b, 32 * 32 * 4) == 0);
        tamb_picture_free(&pic);
    }
    /* One past the end each time: steps run from 0 to 2 and frames from 0 to 1. An animation also
       has no TAMB_ICON_FRAME to take images from. */
    CHECK_STATUS(tamb_get_step(ctx, 3, &step), TAMB_ERROR_NO_SUCH_IMAGE);
    CHECK_STATUS(tamb_decode_best(ctx, 2, 32, TAMB_RGBA, NULL, 0, &pic), TAMB_ERROR_NO_SUCH_IMAGE);
    CHECK_STATUS(tamb_decode_image(ctx, TAMB_ICON_FRAME, 0, TAMB_RGBA, NULL, 0, &pic), TAMB_ERROR_NO_SUCH_IMAGE);

    free(a);
    free(b);
    tamb_free(ctx);
}

static void read_errors(void) {
    static const uint8_t not_icon[12] = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0};
    tamb_ctx *ctx = tamb_new();
    uint8_t *p16 = pattern(16, 16, 7), *p32 = pattern(32, 32, 8);
    uint8_t bad_png[sizeof png_2x2];
    struct file f;
    tamb_info info;
    tamb_picture pic;
    uint32_t n;
    int s;

    /* No input yet, and null arguments. */
    CHECK_STATUS(tamb_get_info(ctx, &info), TAMB_ERROR_ARGUMENT);
    /* The reason text is compared exactly, so a change of wording in the library has to be made
       here too. */
    CHECK(strcmp(tamb_reason(ctx), "no input is open") == 0);
    CHECK_STATUS(tamb_decode_best(ctx, -1, 0, TAMB_RGBA, NULL, 0, &pic), TAMB_ERROR_ARGUMENT);
    CHECK_STATUS(tamb_get_info(NULL, &info), TAMB_ERROR_ARGUMENT);
    CHECK_STATUS(tamb_open_memory(ctx, NULL, 5), TAMB_ERROR_ARGUMENT);
    CHECK_STATUS(tamb_open_file(ctx, NULL), TAMB_ERROR_ARGUMENT);
    /* A null context gives an empty string, not a null pointer, so a caller may print it
       unchecked. */
    CHECK(tamb_reason(NULL)[0] == 0);
    /* Both free functions accept null, as free does. */
    tamb_free(NULL);
    tamb_picture_free(NULL);

    CHECK_STATUS(tamb_open_memory(ctx, not_icon, sizeof not_icon), TAMB_ERROR_NOT_ICON);
    CHECK(tamb_reason(ctx)[0] != 0);
    CHECK_STATUS(tamb_get_info(ctx, &info), TAMB_ERROR_ARGUMENT); /* a failed open leaves no input */
    /* Zero bytes at a valid address are an input that is no icon, unlike the null address above,
       which is an argument error. */
    CHECK_STATUS(tamb_open_memory(ctx, not_icon, 0), TAMB_ERROR_NOT_ICON);
    CHECK_STATUS(tamb_open_file(ctx, "/nonexistent/tamb.ico"), TAMB_ERROR_IO);

    /* An image whose PNG fails its CRC: its own decode says so with the
     * chunk's name, the best falls back to another image. */
    memcpy(bad_png, png_2x2, sizeof bad_png);
    /* One bit of the stored CRC flips while the compressed pixels stay intact, so only a decoder
       that verifies the sum notices. The writer accepts the PNG as it is, since write_icon_file
       expects success. */
    bad_png[66] ^= 1;
    f = write_icon_file(ctx, p16, p32, bad_png);
    CHECK_STATUS(tamb_open_memory(ctx, f.data, f.size), TAMB_OK);
    CHECK_STATUS(tamb_decode_image(ctx, -1, 2, TAMB_RGBA, NULL, 0, &pic), TAMB_ERROR_DAMAGED);
    CHECK(strcmp(tamb_reason(ctx), "image 2: PNG chunk IDAT fails its CRC") == 0);
    CHECK(pic.pixels == NULL);
    /* Asks for edge 2, the damaged image's own size, so that the fallback has something to step
       over. */
    CHECK_STATUS(tamb_decode_best(ctx, -1, 2, TAMB_RGBA, NULL, 0, &pic), TAMB_OK);
    CHECK(pic.index != 2);
    /* The attempt that failed on the way leaves no reason behind once another image has decoded. */
    CHECK(tamb_reason(ctx)[0] == 0);
    tamb_picture_free(&pic);
    /* The indexes end at 2. The line below asks an icon for frame 0, which it does not have. */
    CHECK_STATUS(tamb_decode_image(ctx, -1, 3, TAMB_RGBA, NULL, 0, &pic), TAMB_ERROR_NO_SUCH_IMAGE);
    CHECK_STATUS(tamb_count_images(ctx, 0, &n), TAMB_ERROR_NO_SUCH_IMAGE);

    /* Cut inside the directory, and inside the last image. */
    CHECK_STATUS(tamb_open_memory(ctx, f.data, 20), TAMB_ERROR_NOT_ICON);
    /* The directory is whole, so the open succeeds, and the lost tail shows when image 2 is
       decoded. The 20 bytes above end inside the first entry, which follows a 6-byte header and
       takes 16 bytes. */
    CHECK_STATUS(tamb_open_memory(ctx, f.data, f.size - 30), TAMB_OK);
    s = tamb_decode_image(ctx, -1, 2, TAMB_RGBA, NULL, 0, &pic);
    CHECK(s == TAMB_ERROR_DAMAGED);

    CHECK(strcmp(tamb_error_text(TAMB_OK), "success") == 0);
    /* Comparing neighbours catches a status without its own text, as two such in a row would read
       alike. The loop relies on the status values being consecutive, starting right after TAMB_OK. */
    for (s = TAMB_ERROR_ARGUMENT; s <= TAMB_ERROR_CANNOT_WRITE; ++s)
        CHECK(strcmp(tamb_error_text(s), tamb_error_text(s - 1)) != 0);
    CHECK(strcmp(tamb_error_text(99), "unknown status") == 0);

    tamb_free_buffer(f.data);
    free(p16);
    free(p32);
    tamb_free(ctx);
}

static void limits(void) {
    tamb_ctx *ctx = tamb_new();
    uint8_t *p16 = pattern(16, 16, 9), *p32 = pattern(32, 32, 10);
    struct file f = write_icon_file(ctx, p16, p32, png_2x2);
    tamb_limits l, defaults;
    tamb_image_info ii;
    tamb_picture pic;
    tamb_write_image two[2];
    uint32_t index, i;
    void *data;
    size_t size;
    int s = TAMB_OK;

    tamb_default_limits(&defaults);
    CHECK(defaults.image_edge == 16384 && defaults.pages == 2048);

    /* Images past the edge cannot show and are never offered. */
    l = defaults;
    /* The edge itself is allowed: the 16 x 16 image stays usable and the 32 x 32 one does not. */
    l.image_edge = 16;
    CHECK_STATUS(tamb_set_limits(ctx, &l), TAMB_OK);
    CHECK_STATUS(tamb_open_memory(ctx, f.data, f.size), TAMB_OK);
    /* The image is still listed and described; can_show tells the caller that a decode would be
       refused. */
    CHECK_STATUS(tamb_get_image(ctx, -1, 1, &ii), TAMB_OK);
    CHECK(!ii.can_show);
    CHECK_STATUS(tamb_choose(ctx, -1, 32, &index), TAMB_OK);
    CHECK(index != 1);
    CHECK_STATUS(tamb_decode_best(ctx, -1, 32, TAMB_RGBA, NULL, 0, &pic), TAMB_OK);
    /* 32 was asked for, but the choice is made among the images that can show, so a smaller one
       comes back. */
    CHECK(pic.width <= 16);
    tamb_picture_free(&pic);
    CHECK_STATUS(tamb_decode_image(ctx, -1, 1, TAMB_RGBA, NULL, 0, &pic), TAMB_ERROR_LIMIT);

    /* The input's size. */
    l = defaults;
    /* One byte less than the file, the closest value that must refuse it. */
    l.input_bytes = f.size - 1;
    CHECK_STATUS(tamb_set_limits(ctx, &l), TAMB_OK);
    CHECK_STATUS(tamb_open_memory(ctx, f.data, f.size), TAMB_ERROR_LIMIT);

    /* One account for an input: decodes stop once it is spent, and a new
     * open starts a new one. Raising a limit is taken as the library's. */
    l = defaults;
    /* Small enough for repeated decodes of a 16 x 16 image to spend it within the 100 rounds
       below. Freeing each picture gives nothing back to the account. */
    l.budget_bytes = 1u << 20;
    l.image_edge = 0xFFFFFFFFu;
    CHECK_STATUS(tamb_set_limits(ctx, &l), TAMB_OK);
    CHECK_STATUS(tamb_open_memory(ctx, f.data, f.size), TAMB_OK);
    for (i = 0; i < 100 && s == TAMB_OK; ++i) {
        s = tamb_decode_image(ctx, -1, 0, TAMB_RGBA, NULL, 0, &pic);
        /* Runs after the failing decode too, so a failed call must leave a picture that can be
           freed. */
        tamb_picture_free(&pic);
    }
    /* i counts the calls, the failing one included. i > 1 means the first decode succeeded, and i
       < 100 means the account ran out before the last round. */
    CHECK(s == TAMB_ERROR_LIMIT && i > 1 && i < 100);
    CHECK_STATUS(tamb_open_memory(ctx, f.data, f.size), TAMB_OK);
    /* The limits are unchanged since the loop; the new open alone makes decoding possible again. */
    CHECK_STATUS(tamb_decode_image(ctx, -1, 1, TAMB_RGBA, NULL, 0, &pic), TAMB_OK);
    tamb_picture_free(&pic);

    /* Writing: images past the page count, an output past its bytes. */
    l = defaults;
    l.pages = 1;
    CHECK_STATUS(tamb_set_limits(ctx, &l), TAMB_OK);
    two[0] = bitmap(p16, 16, 16);
    two[1] = bitmap(p32, 32, 32);
    CHECK_STATUS(tamb_write_icon(ctx, TAMB_FORMAT_ICON, two, 2, &data, &size), TAMB_ERROR_LIMIT);
    /* The writer clears both outputs before it checks the counts, so a refused write leaves
       nothing to free. */
    CHECK(data == NULL && size == 0);
    l = defaults;
    /* The 16 x 16 image alone has 1024 bytes of pixels, so the writer passes this limit before the
       file is complete. */
    l.output_bytes = 1000;
    CHECK_STATUS(tamb_set_limits(ctx, &l), TAMB_OK);
    CHECK_STATUS(tamb_write_icon(ctx, TAMB_FORMAT_ICON, two, 2, &data, &size), TAMB_ERROR_LIMIT);
    /* The limit in force is named in the reason, which shows that the refusal came from the
       output's size and not from memory. */
    CHECK(strstr(tamb_reason(ctx), "1000 bytes") != NULL);
    CHECK_STATUS(tamb_set_limits(ctx, NULL), TAMB_ERROR_ARGUMENT);

    tamb_free_buffer(f.data);
    free(p16);
    free(p32);
    tamb_free(ctx);
}

static void write_errors(void) {
    tamb_ctx *ctx = tamb_new();
    uint8_t *p = pattern(32, 32, 11);
    /* 300 x 1 needs 1200 bytes, well within the 4096 of the pattern, so it is the edge that is
       refused and not a lack of pixels. An icon's edge ends at 256. */
    tamb_write_image im = bitmap(p, 32, 32), big = bitmap(p, 300, 1), off = bitmap(p, 32, 32);
    tamb_write_frame frame;
    tamb_animation anim;
    uint32_t delays[2] = {100, 0}, sequence[2] = {0, 1};
    /* One more than the 2048 pages a context allows by default. The zeros serve both as a sequence
       that repeats frame 0 and as delays. */
    uint32_t *many = (uint32_t *)calloc(2049, sizeof *many);
    void *data;
    size_t size;

    CHECK_STATUS(tamb_write_icon(ctx, TAMB_FORMAT_ICON, &big, 1, &data, &size), TAMB_ERROR_CANNOT_WRITE);
    CHECK(tamb_reason(ctx)[0] != 0);
    /* Columns run from 0 to 31, so 32 is the first one off the image. */
    off.hotspot_x = 32;
    CHECK_STATUS(tamb_write_icon(ctx, TAMB_FORMAT_CURSOR, &off, 1, &data, &size), TAMB_ERROR_CANNOT_WRITE);
    off.hotspot_x = 65536; /* would wrap onto the image at 16 bits */
    CHECK_STATUS(tamb_write_icon(ctx, TAMB_FORMAT_CURSOR, &off, 1, &data, &size), TAMB_ERROR_CANNOT_WRITE);
    /* A count of 0 is a valid argument for the call; it is the encoder that refuses a file without
       images. */
    CHECK_STATUS(tamb_write_icon(ctx, TAMB_FORMAT_ICON, &im, 0, &data, &size), TAMB_ERROR_CANNOT_WRITE);
    CHECK_STATUS(tamb_write_icon(ctx, TAMB_FORMAT_ANIMATION, &im, 1, &data, &size), TAMB_ERROR_ARGUMENT);
    CHECK_STATUS(tamb_write_icon(ctx, TAMB_FORMAT_ICON, &im, 1, NULL, &size), TAMB_ERROR_ARGUMENT);

    frame.images = &im;
    frame.count = 1;
    memset(&anim, 0, sizeof anim);
    anim.frame_format = TAMB_FORMAT_CURSOR;
    anim.frames = &frame;
    anim.frame_count = 1;
    anim.delays_ms = delays;
    anim.sequence = sequence;
    anim.step_count = 2;
    CHECK_STATUS(tamb_write_animation(ctx, &anim, &data, &size), TAMB_ERROR_CANNOT_WRITE); /* frame 1 of 1 */
    /* Now both steps name the one frame there is, which leaves the second delay, 0, as the reason
       to refuse. */
    sequence[1] = 0;
    CHECK_STATUS(tamb_write_animation(ctx, &anim, &data, &size), TAMB_ERROR_CANNOT_WRITE); /* 0 ms */
    /* 50 ms is 3 jiffies. With the sequence and both delays valid this is the first write here
       that succeeds, so its buffer has to be freed. */
    delays[1] = 50;
    CHECK_STATUS(tamb_write_animation(ctx, &anim, &data, &size), TAMB_OK);
    tamb_free_buffer(data);
    /* More steps than the decoder reads back. */
    anim.sequence = many;
    anim.step_count = 2049;
    anim.delays_ms = many;
    /* The steps are counted before any delay is converted, so the answer is the limit although
       these delays are all 0. */
    CHECK_STATUS(tamb_write_animation(ctx, &anim, &data, &size), TAMB_ERROR_LIMIT);
    anim.delays_ms = NULL;
    /* One step is enough here: null delays are accepted only when there are no steps. */
    anim.step_count = 1;
    CHECK_STATUS(tamb_write_animation(ctx, &anim, &data, &size), TAMB_ERROR_ARGUMENT);
    CHECK_STATUS(tamb_write_animation(ctx, NULL, &data, &size), TAMB_ERROR_ARGUMENT);

    free(many);
    free(p);
    tamb_free(ctx);
}

static void open_file(void) {
    tamb_ctx *ctx = tamb_new();
    uint8_t *p16 = pattern(16, 16, 12), *p32 = pattern(32, 32, 13);
    struct file f = write_icon_file(ctx, p16, p32, png_2x2);
    /* An array, not a pointer to a literal, because mkstemp writes the chosen name over the six
       X's. */
    char path[] = "/tmp/tamb_capi_testXXXXXX";
    FILE *out;
    tamb_info info;
    tamb_limits l;
    int fd = mkstemp(path);

    CHECK(fd >= 0);
    /* The stream takes over the descriptor, so the one fclose closes both. It also flushes the
       bytes, and has to come before the file is opened by name. */
    out = fdopen(fd, "wb");
    CHECK(out != NULL && fwrite(f.data, 1, f.size, out) == f.size);
    fclose(out);
    CHECK_STATUS(tamb_open_file(ctx, path), TAMB_OK);
    CHECK_STATUS(tamb_get_info(ctx, &info), TAMB_OK);
    CHECK(info.image_count == 3);
    tamb_default_limits(&l);
    /* Fewer bytes than the file has: the input limit applies to files as it does to memory. */
    l.input_bytes = 100;
    CHECK_STATUS(tamb_set_limits(ctx, &l), TAMB_OK);
    CHECK_STATUS(tamb_open_file(ctx, path), TAMB_ERROR_LIMIT);
    remove(path);
    tamb_free_buffer(f.data);
    free(p16);
    free(p32);
    tamb_free(ctx);
}

/* Two threads, each with its own context over the same bytes, decode
 * every image many times and must see the pixels one thread alone sees. */
struct job {
    /* Shared by both threads and only read, so it needs no lock. The bytes must stay until both
       are joined. */
    const struct file *f;
    const uint8_t *want32;
    /* Written by one thread and read by the main one after the join, so it needs no atomic. */
    int bad;
};

static void *decode_many(void *arg) {
    struct job *job = (struct job *)arg;
    /* Made inside the thread, so no context is ever used by two threads. */
    tamb_ctx *ctx = tamb_new();
    tamb_picture pic;
    int round;
    for (round = 0; round < 40; ++round) {
        /* Opening again in each round starts a new budget, so 40 decodes cannot run into the limit
           of a single input. */
        if (tamb_open_memory(ctx, job->f->data, job->f->size) != TAMB_OK ||
            tamb_decode_best(ctx, -1, 32, TAMB_RGBA, NULL, 0, &pic) != TAMB_OK) {
            ++job->bad;
            /* A failed round has no picture to free, so it skips the comparison and the free
               below. */
            continue;
        }
        if (pic.width != 32 || memcmp(pic.pixels, job->want32, 32 * 32 * 4) != 0) ++job->bad;
        tamb_picture_free(&pic);
    }
    tamb_free(ctx);
    return NULL;
}

static void two_threads(void) {
    tamb_ctx *ctx = tamb_new();
    uint8_t *p16 = pattern(16, 16, 14), *p32 = pattern(32, 32, 15);
    struct file f = write_icon_file(ctx, p16, p32, png_2x2);
    struct job jobs[2];
    pthread_t threads[2];
    int i;
    for (i = 0; i < 2; ++i) {
        jobs[i].f = &f;
        jobs[i].want32 = p32;
        jobs[i].bad = 0;
        CHECK(pthread_create(&threads[i], NULL, decode_many, &jobs[i]) == 0);
    }
    for (i = 0; i < 2; ++i) {
        /* The join comes before bad is read and before the shared bytes are freed further down;
           without it both would race with the thread. */
        pthread_join(threads[i], NULL);
        CHECK(jobs[i].bad == 0);
    }
    tamb_free_buffer(f.data);
    free(p16);
    free(p32);
    tamb_free(ctx);
}

/* An input opened without a copy reads as the copied one, until the
 * caller's bytes are gone: then only a new open. */
static void borrowed_input(void) {
    tamb_ctx *ctx = tamb_new();
    uint8_t *p16 = pattern(16, 16, 11), *p32 = pattern(32, 32, 12);
    struct file f = write_icon_file(ctx, p16, p32, png_2x2);
    tamb_info info;
    tamb_picture pic;

    /* From here until the next open the context reads f.data itself, so the block must not be
       freed or changed. */
    CHECK_STATUS(tamb_open_memory_borrowed(ctx, f.data, f.size), TAMB_OK);
    CHECK_STATUS(tamb_get_info(ctx, &info), TAMB_OK);
    CHECK(info.format == TAMB_FORMAT_ICON && info.image_count == 3);
    CHECK_STATUS(tamb_decode_image(ctx, TAMB_ICON_FRAME, 1, TAMB_RGBA, NULL, 0, &pic), TAMB_OK);
    CHECK(pic.width == 32 && memcmp(pic.pixels, p32, 32 * 32 * 4) == 0);
    tamb_picture_free(&pic);
    CHECK_STATUS(tamb_decode_best(ctx, TAMB_STILL, 16, TAMB_RGBA, NULL, 0, &pic), TAMB_OK);
    CHECK(pic.width == 16 && memcmp(pic.pixels, p16, 16 * 16 * 4) == 0);
    tamb_picture_free(&pic);

    CHECK_STATUS(tamb_open_memory_borrowed(ctx, NULL, 5), TAMB_ERROR_ARGUMENT);
    /* The failed open dropped the earlier input, although its bytes are still there. The same
       holds after the cut file below. */
    CHECK_STATUS(tamb_get_info(ctx, &info), TAMB_ERROR_ARGUMENT);
    CHECK_STATUS(tamb_open_memory_borrowed(ctx, f.data, 20), TAMB_ERROR_NOT_ICON);
    CHECK_STATUS(tamb_get_info(ctx, &info), TAMB_ERROR_ARGUMENT);
    /* Copied again, the caller's bytes may go. */
    CHECK_STATUS(tamb_open_memory(ctx, f.data, f.size), TAMB_OK);
    tamb_free_buffer(f.data);
    /* The caller's block is gone, so correct pixels now can only come from the context's own copy;
       under a sanitizer a read of the old block would be reported. */
    CHECK_STATUS(tamb_decode_image(ctx, TAMB_ICON_FRAME, 0, TAMB_RGBA, NULL, 0, &pic), TAMB_OK);
    CHECK(pic.width == 16 && memcmp(pic.pixels, p16, 16 * 16 * 4) == 0);
    tamb_picture_free(&pic);

    free(p16);
    free(p32);
    tamb_free(ctx);
}

int main(void) {
    /* Each test makes its own context and data, so the order is free and a failure in one does not
       keep the others from running. */
    icon_round_trip();
    caller_buffer();
    borrowed_input();
    cursor_and_animation();
    read_errors();
    limits();
    write_errors();
    open_file();
    two_threads();
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        /* A nonzero exit tells the test runner about the failures; the count itself goes to
           stderr, as it could wrap to 0 as an exit code. */
        return 1;
    }
    printf("all checks passed\n");
    return 0;
}
