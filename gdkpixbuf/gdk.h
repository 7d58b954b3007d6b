// GdkPixbuf as a loader module sees it: the backend declarations
// (GdkPixbufModule, the animation classes) are only visible with
// GDK_PIXBUF_ENABLE_BACKEND.
#pragma once

#ifndef GDK_PIXBUF_ENABLE_BACKEND
#define GDK_PIXBUF_ENABLE_BACKEND
#endif
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk-pixbuf/gdk-pixbuf-io.h>
