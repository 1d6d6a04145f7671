/*
 * Watches the whole X screen until a document's first page shows: the benchmark's documents carry a
 * magenta block on page 1, which no reader's own interface draws. Every reader is timed the same way,
 * from outside, by what is on the screen.
 *   first-ink TIMEOUT_MS   prints the wall-clock time (ms since the epoch) at which at least 1,500
 *                          magenta pixels were on screen; exits 1 on timeout
 *   first-ink TIMEOUT_MS desktop
 *                          the same for Pagewick's desktop: 200,000 pixels of its blue background,
 *                          which is when its page is loaded and takes drops
 *   first-ink TIMEOUT_MS window
 *                          the same for any window: 200,000 pixels that are not near black (the
 *                          empty screen), for a reader started without a document
 * Built by bench/peers/run.sh with: cc -O2 first-ink.c -o first-ink -lX11
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

static long now_ms(void) {
  struct timeval tv;
  gettimeofday(&tv, NULL);
  return tv.tv_sec * 1000L + tv.tv_usec / 1000;
}

static int magenta_pixels(XImage *image) {
  int count = 0;
  for (int y = 0; y < image->height; y += 2) {
    for (int x = 0; x < image->width; x += 2) {
      unsigned long p = XGetPixel(image, x, y);
      unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      if (r > 180 && g < 90 && b > 180) count++;
    }
  }
  return count * 4; /* every second pixel of every second row */
}

static int window_pixels(XImage *image) {
  int count = 0;
  for (int y = 0; y < image->height; y += 2) {
    for (int x = 0; x < image->width; x += 2) {
      unsigned long p = XGetPixel(image, x, y);
      if (((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) > 300) count++;
    }
  }
  return count * 4;
}

static int desktop_pixels(XImage *image) {
  int count = 0;
  for (int y = 0; y < image->height; y += 2) {
    for (int x = 0; x < image->width; x += 2) {
      unsigned long p = XGetPixel(image, x, y);
      unsigned r = (p >> 16) & 0xff, b = p & 0xff;
      if (b > 150 && b > r + 60) count++;
    }
  }
  return count * 4;
}

int main(int argc, char **argv) {
  const long timeout = argc > 1 ? atol(argv[1]) : 60000;
  const char mode = argc > 2 ? argv[2][0] : 'p'; /* page, desktop or window */
  const int wanted = mode == 'p' ? 1500 : 200000;
  const long start = now_ms();
  Display *dpy = NULL;
  while (!(dpy = XOpenDisplay(NULL))) {
    if (now_ms() - start > timeout) return 1;
    usleep(20000);
  }
  Window root = DefaultRootWindow(dpy);
  XWindowAttributes attributes;
  XGetWindowAttributes(dpy, root, &attributes);
  while (now_ms() - start <= timeout) {
    XImage *image = XGetImage(dpy, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image) {
      const long seen_at = now_ms();
      const int found = mode == 'd' ? desktop_pixels(image)
                        : mode == 'w' ? window_pixels(image)
                                      : magenta_pixels(image);
      XDestroyImage(image);
      if (found >= wanted) {
        printf("%ld\n", seen_at);
        return 0;
      }
    }
    usleep(10000);
  }
  return 1;
}
