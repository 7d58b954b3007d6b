/* tamb: reading and writing Windows icons (.ico), cursors (.cur) and
 * animated cursors (.ani), for C and for every language that can call C.
 *
 *     tamb_ctx *ctx = tamb_new();
 *     tamb_picture pic;
 *     if (tamb_open_file(ctx, "busy.ani") == TAMB_OK &&
 *         tamb_decode_best(ctx, TAMB_STILL, 32, TAMB_RGBA, NULL, 0, &pic) == TAMB_OK) {
 *         ... pic.width x pic.height pixels of 4 bytes at pic.pixels ...
 *         tamb_picture_free(&pic);
 *     } else {
 *         fprintf(stderr, "%s\n", tamb_reason(ctx));   "image 6: PNG chunk IDAT fails its CRC"
 *     }
 *     tamb_free(ctx);
 *
 * A context holds one input at a time (a copy of its bytes), what it was
 * described as, and one account of what decoding it has cost: every decode
 * of that input is charged to it, and a call past the limits answers
 * TAMB_ERROR_LIMIT. Opening another input starts a new account.
 *
 * Every call answers a status (TAMB_OK or an error); tamb_error_text gives
 * a status's words, tamb_reason the context's last failure with where it
 * arose. Nothing is thrown and nothing aborts. Separate contexts may be
 * used from separate threads at once; one context from one thread at a
 * time. Everything the library hands out is freed by one call: tamb_free,
 * tamb_picture_free, tamb_free_buffer.
 *
 * The header is C89 with <stddef.h> and <stdint.h>, and C++.
 */
#ifndef TAMB_TAMB_H
#define TAMB_TAMB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TAMB_API __attribute__((visibility("default")))
#else
#define TAMB_API
#endif

#define TAMB_VERSION_MAJOR 0
#define TAMB_VERSION_MINOR 1

/* Statuses. */
#define TAMB_OK 0
#define TAMB_ERROR_ARGUMENT 1      /* a null pointer, an unknown value, no input open */
#define TAMB_ERROR_NO_MEMORY 2     /* memory ran out */
#define TAMB_ERROR_IO 3            /* the file could not be opened or read */
#define TAMB_ERROR_NOT_ICON 4      /* not an icon, cursor or animated cursor, or its headers are damaged */
#define TAMB_ERROR_DAMAGED 5       /* an image's data are damaged or in an encoding no icon has */
#define TAMB_ERROR_LIMIT 6         /* past a limit: an edge, pixels, bytes, work, a count */
#define TAMB_ERROR_NO_SUCH_IMAGE 7 /* a frame or image the file does not have */
#define TAMB_ERROR_BUFFER 8        /* the caller's buffer is too small (the picture says what it needs) */
#define TAMB_ERROR_CANNOT_WRITE 9  /* the encoder refuses the images given */

/* Formats. */
#define TAMB_FORMAT_ICON 1
#define TAMB_FORMAT_CURSOR 2
#define TAMB_FORMAT_ANIMATION 3

/* Pixel formats: 4 bytes a pixel in the order named, rows top first. */
#define TAMB_RGBA 0
#define TAMB_BGRA 1
#define TAMB_RGBA_PREMULTIPLIED 2
#define TAMB_BGRA_PREMULTIPLIED 3

/* A frame argument: -1 is an icon's or cursor's own directory; an animated
 * cursor's frames count from 0; TAMB_STILL is the frame a still picture of
 * the file shows (the icon or cursor itself, an animation's first step). */
#define TAMB_ICON_FRAME (-1)
#define TAMB_STILL (-2)

typedef struct tamb_ctx tamb_ctx;

/* What one input may cost. tamb_default_limits fills in the library's own;
 * a caller may lower any field, never raise one (a value above the
 * library's is taken as the library's; a 0 refuses everything). */
typedef struct tamb_limits {
    uint32_t image_edge;   /* width or height of an image, in pixels */
    uint32_t pages;        /* images decoded, frames, steps; images written */
    uint64_t image_pixels; /* pixels of an image */
    uint64_t budget_bytes; /* pixels made, bytes read and decoding work, for one input */
    uint64_t input_bytes;  /* bytes of one input */
    uint64_t output_bytes; /* bytes of one written file */
} tamb_limits;

typedef struct tamb_info {
    int format;           /* TAMB_FORMAT_... */
    uint32_t image_count; /* icon or cursor: directory entries (0 for an animation) */
    uint32_t frame_count; /* animation: frames */
    uint32_t step_count;  /* animation: steps played */
    int32_t still_frame;  /* what TAMB_STILL stands for */
    const char *title;    /* animation: its title and author, NUL-terminated bytes as */
    const char *author;   /* stored (Windows-1252), "" when none; valid until the next open */
} tamb_info;

typedef struct tamb_image_info {
    int32_t frame;
    uint32_t index;                     /* in its directory, from 0 */
    uint32_t width, height;             /* from the image's own header: the picture a decode gives */
    uint32_t entry_width, entry_height; /* as its directory entry states them (256 for 0) */
    uint32_t bits_per_pixel;
    int png;    /* stored as PNG; else a bitmap */
    int cursor; /* a cursor's entry, with a hot spot */
    uint32_t hotspot_x, hotspot_y;
    uint32_t bytes;    /* its size in the file */
    int can_show;      /* its header was read and it is within the limits */
    int header_status; /* TAMB_OK, or why its header cannot be read (tamb_reason says more) */
} tamb_image_info;

typedef struct tamb_step {
    uint32_t frame; /* the frame the step shows */
    int32_t delay_ms;
} tamb_step;

/* A decoded image. */
typedef struct tamb_picture {
    uint8_t *pixels; /* width * height * 4 bytes, rows top first, no padding */
    uint32_t width, height;
    int32_t frame;  /* which image it is */
    uint32_t index;
    int cursor;     /* the image's hot spot, in its pixels */
    uint32_t hotspot_x, hotspot_y;
    int owned;      /* the library allocated pixels; tamb_picture_free releases them */
} tamb_picture;

/* --- Contexts and inputs ------------------------------------------------ */

/* A context, or NULL when memory ran out. */
TAMB_API tamb_ctx *tamb_new(void);
/* Frees the context and its input (NULL: nothing). */
TAMB_API void tamb_free(tamb_ctx *ctx);

TAMB_API void tamb_default_limits(tamb_limits *out);
/* The limits of the next input opened and of the next file written. */
TAMB_API int tamb_set_limits(tamb_ctx *ctx, const tamb_limits *limits);

/* Opens an input (copying its bytes) and describes it: headers only. */
TAMB_API int tamb_open_memory(tamb_ctx *ctx, const void *data, size_t size);
/* As tamb_open_memory, without the copy: the bytes must stay as they are
 * until the context is freed or opens another input. */
TAMB_API int tamb_open_memory_borrowed(tamb_ctx *ctx, const void *data, size_t size);
TAMB_API int tamb_open_file(tamb_ctx *ctx, const char *path);

/* --- Describing --------------------------------------------------------- */

TAMB_API int tamb_get_info(tamb_ctx *ctx, tamb_info *out);
/* Images in a frame's directory (frame -1: an icon's or cursor's). */
TAMB_API int tamb_count_images(tamb_ctx *ctx, int32_t frame, uint32_t *count);
TAMB_API int tamb_get_image(tamb_ctx *ctx, int32_t frame, uint32_t index, tamb_image_info *out);
TAMB_API int tamb_get_step(tamb_ctx *ctx, uint32_t step, tamb_step *out);
/* The image tamb_decode_best tries first for a size (0: the largest);
 * TAMB_ERROR_NO_SUCH_IMAGE when none can show. */
TAMB_API int tamb_choose(tamb_ctx *ctx, int32_t frame, uint32_t size, uint32_t *index);

/* --- Decoding ------------------------------------------------------------ */

/* Decodes one image into *out. With buffer NULL the library allocates the
 * pixels; else they go into buffer (4-byte aligned, buffer_size bytes):
 * when it is too small the answer is TAMB_ERROR_BUFFER with out->width and
 * out->height the picture's. */
TAMB_API int tamb_decode_image(tamb_ctx *ctx, int32_t frame, uint32_t index, int pixel_format, void *buffer,
                               size_t buffer_size, tamb_picture *out);
/* Decodes the best image of a frame for a size in pixels (0: the largest),
 * falling back to the next best when one fails. */
TAMB_API int tamb_decode_best(tamb_ctx *ctx, int32_t frame, uint32_t size, int pixel_format, void *buffer,
                              size_t buffer_size, tamb_picture *out);
/* Frees what the library allocated for a picture and clears it. */
TAMB_API void tamb_picture_free(tamb_picture *picture);

/* --- Writing -------------------------------------------------------------- */

typedef struct tamb_write_image {
    const uint8_t *rgba; /* width * height pixels, straight RGBA, top row first */
    uint32_t width, height; /* 1 to 256 */
    uint32_t hotspot_x, hotspot_y; /* cursors */
    uint32_t bits;       /* bitmap storage: 32 (or 0), or a palette of 8, 4 or 1 bits */
    const uint8_t *png;  /* not NULL: stored as this PNG stream (rgba may then be NULL) */
    size_t png_size;
} tamb_write_image;

typedef struct tamb_write_frame {
    const tamb_write_image *images;
    uint32_t count;
} tamb_write_frame;

typedef struct tamb_animation {
    int frame_format; /* TAMB_FORMAT_CURSOR or TAMB_FORMAT_ICON */
    const tamb_write_frame *frames;
    uint32_t frame_count;
    const uint32_t *sequence; /* the frame of each step; NULL: each frame once, in order */
    uint32_t step_count;
    const uint32_t *delays_ms; /* each step's time (frame_count values without a sequence) */
    const char *title;         /* NUL-terminated Windows-1252 text, or NULL */
    const char *author;
} tamb_animation;

/* Writes an icon (TAMB_FORMAT_ICON) or cursor (TAMB_FORMAT_CURSOR) file
 * into a buffer the library allocates (*out, *size; tamb_free_buffer). */
TAMB_API int tamb_write_icon(tamb_ctx *ctx, int format, const tamb_write_image *images, uint32_t count, void **out,
                             size_t *size);
TAMB_API int tamb_write_animation(tamb_ctx *ctx, const tamb_animation *animation, void **out, size_t *size);
TAMB_API void tamb_free_buffer(void *buffer);

/* --- Errors --------------------------------------------------------------- */

/* A status's words ("the image data are damaged"), never NULL. */
TAMB_API const char *tamb_error_text(int status);
/* The context's last failure in words, with the frame and image it arose
 * in ("image 6: PNG chunk IDAT fails its CRC"); "" after a success. Valid
 * until the next call on the context. */
TAMB_API const char *tamb_reason(const tamb_ctx *ctx);

#ifdef __cplusplus
}
#endif

#endif
