/*
 * Presents a list of decoded steps to GdkPixbuf as an animation, through two GObject classes: one
 * owns the steps, the other is an iterator holding a reference to its animation and a position in
 * time. animation_new creates the object and then fills in its fields, so the vtable functions
 * rely on steps being set by then. get_iter and iter_advance both go through place, which asks
 * step_at what shows now; the iterator's getters read what place stored. name_animation_types has
 * to run before the first animation, because a type's name is fixed when it is registered.
 */
#include "gdkpixbuf/animation.h"

#include <new>

// The animation classes take GTimeVal, which GLib has deprecated for
// 64-bit microseconds; the module must implement them as declared.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace {

struct TambAnimation {
    // Must stay the first member: the casts between this struct and its GObject base rely on both
    // sharing one address.
    GdkPixbufAnimation parent;
    // Owned, and held by pointer because GObject allocates the instance without running C++
    // constructors or destructors. Null until animation_new sets it.
    std::vector<gdkloader::Step>* steps;
    long long cycleMs;  // the sum of the delays
    int width, height;
};
struct TambAnimationClass {
    GdkPixbufAnimationClass parent;
};
struct TambAnimationIter {
    GdkPixbufAnimationIter parent;
    TambAnimation* animation;  // a reference
    // Time zero of the animation on the caller's clock; place moves it back when that clock does.
    long long startMs;
    size_t step;
    int remainingMs;
};
struct TambAnimationIterClass {
    GdkPixbufAnimationIterClass parent;
};

// Each module holds its own copy of these classes, and GType names are one
// namespace per process: the names carry the module's kind, or the second
// module to make an animation could not register its types.
const char* kind = "";
// Set by the class_init functions and needed by the finalizers to chain up.
gpointer tamb_animation_parent_class = nullptr;
gpointer tamb_animation_iter_parent_class = nullptr;

void animation_class_init(gpointer klass, gpointer);
void animation_init(GTypeInstance* instance, gpointer);
void iter_class_init(gpointer klass, gpointer);
void iter_init(GTypeInstance* instance, gpointer);

GType register_type(GType parent, const char* what, guint16 classSize, GClassInitFunc classInit,
                    guint16 instanceSize, GInstanceInitFunc init) {
    char name[64];
    // With kind "Ani" this gives "TambAniAnimation" and "TambAniAnimationIter". GType keeps its
    // own copy, so a local buffer is enough.
    g_snprintf(name, sizeof name, "Tamb%s%s", kind, what);
    GTypeInfo info = {};
    info.class_size = classSize;
    info.class_init = classInit;
    info.instance_size = instanceSize;
    info.instance_init = init;
    return g_type_register_static(parent, name, &info, GTypeFlags(0));
}

GType tamb_animation_get_type() {
    static gsize type = 0;
    // Registers once even when several threads ask at the same time: the others wait until the
    // type is stored.
    if (g_once_init_enter(&type))
        g_once_init_leave(&type, register_type(GDK_TYPE_PIXBUF_ANIMATION, "Animation", sizeof(TambAnimationClass),
                                               animation_class_init, sizeof(TambAnimation), animation_init));
    return type;
}

GType tamb_animation_iter_get_type() {
    static gsize type = 0;
    if (g_once_init_enter(&type))
        g_once_init_leave(&type, register_type(GDK_TYPE_PIXBUF_ANIMATION_ITER, "AnimationIter",
                                               sizeof(TambAnimationIterClass), iter_class_init,
                                               sizeof(TambAnimationIter), iter_init));
    return type;
}

TambAnimation* as_animation(void* p) { return reinterpret_cast<TambAnimation*>(p); }
TambAnimationIter* as_iter(void* p) { return reinterpret_cast<TambAnimationIter*>(p); }

// The time given, or the clock's when none is (GdkPixbuf's callers may
// pass null), in milliseconds.
long long milliseconds(const GTimeVal* t) {
    GTimeVal now;
    if (t == nullptr) {
        g_get_current_time(&now);
        t = &now;
    }
    // Widened before multiplying so that a 32-bit tv_sec cannot overflow. 2 s and 345678 us give
    // 2345.
    return static_cast<long long>(t->tv_sec) * 1000 + t->tv_usec / 1000;
}

void animation_finalize(GObject* object) {
    TambAnimation* a = as_animation(object);
    if (a->steps != nullptr) {
        // One unref per step, not per distinct pixbuf: steps that share a frame must each bring a
        // reference.
        for (const gdkloader::Step& s : *a->steps) g_object_unref(s.pixbuf);
        delete a->steps;
        a->steps = nullptr;
    }
    // Comes last, since the instance still has to be finalized by its parent class.
    G_OBJECT_CLASS(tamb_animation_parent_class)->finalize(object);
}

gboolean is_static_image(GdkPixbufAnimation* animation) {
    return as_animation(animation)->steps->size() == 1;
}

GdkPixbuf* get_static_image(GdkPixbufAnimation* animation) {
    // Borrowed by the caller: no reference is added.
    return as_animation(animation)->steps->front().pixbuf;
}

void get_size(GdkPixbufAnimation* animation, int* width, int* height) {
    const TambAnimation* a = as_animation(animation);
    if (width != nullptr) *width = a->width;
    if (height != nullptr) *height = a->height;
}

void place(TambAnimationIter* it, long long nowMs) {
    // Time that runs backwards starts the animation again from there.
    if (nowMs < it->startMs) it->startMs = nowMs;
    // The elapsed time is never negative here. step_at needs that: -5 against a first delay of 100
    // would report 105 ms left.
    const gdkloader::StepAt at = gdkloader::step_at(*it->animation->steps, it->animation->cycleMs, nowMs - it->startMs);
    it->step = at.step;
    it->remainingMs = at.remainingMs;
}

GdkPixbufAnimationIter* get_iter(GdkPixbufAnimation* animation, const GTimeVal* start) {
    TambAnimationIter* it = as_iter(g_object_new(tamb_animation_iter_get_type(), nullptr));
    // Keeps the steps alive for as long as the iterator, even if the caller drops the animation
    // first.
    it->animation = as_animation(g_object_ref(animation));
    it->startMs = milliseconds(start);
    place(it, it->startMs);
    return &it->parent;
}

void animation_class_init(gpointer klass, gpointer) {
    tamb_animation_parent_class = g_type_class_peek_parent(klass);
    G_OBJECT_CLASS(klass)->finalize = animation_finalize;
    GdkPixbufAnimationClass* a = GDK_PIXBUF_ANIMATION_CLASS(klass);
    a->is_static_image = is_static_image;
    a->get_static_image = get_static_image;
    a->get_size = get_size;
    a->get_iter = get_iter;
}

void animation_init(GTypeInstance* instance, gpointer) {
    TambAnimation* a = as_animation(instance);
    a->steps = nullptr;
    a->cycleMs = 0;
    a->width = a->height = 0;
}

void iter_finalize(GObject* object) {
    TambAnimationIter* it = as_iter(object);
    if (it->animation != nullptr) g_object_unref(it->animation);
    it->animation = nullptr;
    G_OBJECT_CLASS(tamb_animation_iter_parent_class)->finalize(object);
}

int iter_delay(GdkPixbufAnimationIter* iter) { return as_iter(iter)->remainingMs; }

GdkPixbuf* iter_pixbuf(GdkPixbufAnimationIter* iter) {
    const TambAnimationIter* it = as_iter(iter);
    return (*it->animation->steps)[it->step].pixbuf;
}

// Every step is decoded before the animation exists.
gboolean iter_loading(GdkPixbufAnimationIter*) { return FALSE; }

gboolean iter_advance(GdkPixbufAnimationIter* iter, const GTimeVal* current) {
    TambAnimationIter* it = as_iter(iter);
    const GdkPixbuf* before = iter_pixbuf(iter);
    place(it, milliseconds(current));
    // Compares pictures, not step numbers: moving between two steps that share a pixbuf returns
    // FALSE, though the step and the remaining time have been updated.
    return iter_pixbuf(iter) != before;
}

void iter_class_init(gpointer klass, gpointer) {
    tamb_animation_iter_parent_class = g_type_class_peek_parent(klass);
    G_OBJECT_CLASS(klass)->finalize = iter_finalize;
    GdkPixbufAnimationIterClass* c = GDK_PIXBUF_ANIMATION_ITER_CLASS(klass);
    c->get_delay_time = iter_delay;
    c->get_pixbuf = iter_pixbuf;
    c->on_currently_loading_frame = iter_loading;
    c->advance = iter_advance;
}

void iter_init(GTypeInstance* instance, gpointer) {
    TambAnimationIter* it = as_iter(instance);
    it->animation = nullptr;
    it->startMs = 0;
    it->step = 0;
    it->remainingMs = -1;
}

}  // namespace

G_GNUC_END_IGNORE_DEPRECATIONS

namespace gdkloader {

// Keeps the pointer, not a copy, so the string must stay valid until both types are registered.
void name_animation_types(const char* moduleKind) { kind = moduleKind; }

// Reduces the time to one cycle, then subtracts delays until it falls inside a step. With delays
// 100 and 50 (cycle 150), 270 ms becomes 120, passes step 0 with 20 left over, and gives step 1
// with 30 ms to go. cycleMs must be the sum of the positive delays.
StepAt step_at(const std::vector<Step>& steps, long long cycleMs, long long elapsedMs) {
    // One step, or delays that add up to nothing: the first step, for ever.
    if (steps.size() <= 1 || cycleMs <= 0) return {0, -1};
    long long at = elapsedMs % cycleMs;
    for (size_t i = 0; i < steps.size(); ++i) {
        // A delay of zero or less takes no time, so its step is passed over.
        const long long d = steps[i].delayMs > 0 ? steps[i].delayMs : 0;
        if (at < d) return {i, static_cast<int>(d - at)};
        at -= d;
    }
    return {0, steps[0].delayMs};  // not reached: at < cycleMs
}

GdkPixbufAnimation* animation_new(std::vector<Step>&& steps, int width, int height) {
    std::vector<Step>* held = new (std::nothrow) std::vector<Step>(std::move(steps));
    if (held == nullptr) {
        // When the allocation fails the move has not run, so steps still holds the references this
        // function took over.
        for (const Step& s : steps) g_object_unref(s.pixbuf);
        return nullptr;
    }
    TambAnimation* a = as_animation(g_object_new(tamb_animation_get_type(), nullptr));
    a->steps = held;
    a->width = width;
    a->height = height;
    // Clamps as step_at does, so that the sum matches the delays it walks through.
    for (const Step& s : *held) a->cycleMs += s.delayMs > 0 ? s.delayMs : 0;
    return &a->parent;
}

}  // namespace gdkloader
