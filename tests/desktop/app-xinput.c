/*
 * Plays the user's part outside the web page for the desktop end-to-end tests, on the test's own
 * X display:
 *   app-xinput choose PATH   waits for the open-file dialog, types PATH into it and confirms
 *   app-xinput cancel        waits for the open-file dialog and closes it with Escape
 *   app-xinput drop PATH...  drags the files from another client onto the Pagewick window (XDND)
 *   app-xinput hover MS PATH holds a file over the window for MS milliseconds, then leaves it again
 *   app-xinput where         prints the main window's place on the screen: X Y WIDTH HEIGHT
 *   app-xinput clicks N GAP X Y  clicks the primary button N times, GAP milliseconds apart, at X, Y
 *                            inside the main window; prints the time of each press (ms since the epoch)
 *   app-xinput close         closes the Pagewick window as a window manager's close button does
 *   app-xinput keys KEY N MS presses and releases the key (an X keysym name, e.g. Next) N times,
 *                            MS milliseconds apart, in the Pagewick window
 *   app-xinput hold KEY MS   holds the key down for MS milliseconds in the Pagewick window
 * Built by the tests with: cc app-xinput.c -o app-xinput -lXtst -lX11
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

static Display *dpy;

static long now_ms(void) {
  struct timeval tv;
  gettimeofday(&tv, NULL);
  return tv.tv_sec * 1000L + tv.tv_usec / 1000;
}

/* The file dialog is the window that is transient for another; the main window is not. */
static int is_main_window(Window w) {
  Window owner = None;
  return !XGetTransientForHint(dpy, w, &owner);
}

/* Without a window manager every top-level window is a child of the root window. */
static Window find_top_level(int want_main) {
  Window root_ret, parent, *children = NULL, best = None;
  unsigned int n = 0;
  int best_area = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &children, &n)) return None;
  for (unsigned int i = 0; i < n; i++) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, children[i], &a)) continue;
    if (a.map_state != IsViewable || a.override_redirect || a.width < 200 || a.height < 150) continue;
    if (is_main_window(children[i]) != want_main) continue;
    /* Children come bottom to top: on equal sizes the later one is the newest window, not one of a
       program that is still closing. */
    if (a.width * a.height >= best_area) {
      best_area = a.width * a.height;
      best = children[i];
    }
  }
  if (children) XFree(children);
  return best;
}

static Window wait_for_top_level(int want_main, long timeout_ms) {
  long deadline = now_ms() + timeout_ms;
  for (;;) {
    Window w = find_top_level(want_main);
    if (w != None) return w;
    if (now_ms() > deadline) return None;
    usleep(50 * 1000);
  }
}

static void press_keysym(KeySym sym) {
  KeyCode code = XKeysymToKeycode(dpy, sym);
  if (!code) return;
  int shift = XkbKeycodeToKeysym(dpy, code, 0, 0) != sym && XkbKeycodeToKeysym(dpy, code, 0, 1) == sym;
  KeyCode shift_code = XKeysymToKeycode(dpy, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(dpy, shift_code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(dpy, shift_code, False, CurrentTime);
  XFlush(dpy);
  usleep(8 * 1000);
}

static void focus_window(Window w) {
  XWindowAttributes a;
  XGetWindowAttributes(dpy, w, &a);
  XRaiseWindow(dpy, w);
  XTestFakeMotionEvent(dpy, -1, a.x + a.width / 2, a.y + a.height / 2, CurrentTime);
  XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
  XSync(dpy, False);
  usleep(300 * 1000);
}

static void press_with_ctrl(KeySym sym) {
  KeyCode ctrl = XKeysymToKeycode(dpy, XK_Control_L);
  XTestFakeKeyEvent(dpy, ctrl, True, CurrentTime);
  press_keysym(sym);
  XTestFakeKeyEvent(dpy, ctrl, False, CurrentTime);
  XFlush(dpy);
}

static int still_mapped(Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
}

static int ignore_x_errors(Display *d, XErrorEvent *e) {
  (void)d;
  (void)e;
  return 0;
}

static int choose(const char *path, int cancel) {
  /* Windows come and go while the program starts (and the dialog is destroyed once answered):
     asking about one that has just gone must not end this client. */
  XSetErrorHandler(ignore_x_errors);
  Window dialog = wait_for_top_level(0, 20000);
  if (dialog == None) {
    fprintf(stderr, "app-xinput: no dialog appeared\n");
    return 2;
  }
  /* A busy machine may map the dialog before it takes keys: try again while it stays open. */
  for (int attempt = 0; attempt < 3; attempt++) {
    usleep(700 * 1000);
    focus_window(dialog);
    if (cancel) {
      press_keysym(XK_Escape);
    } else {
      /* Ctrl+L opens the chooser's location entry; Ctrl+A lets the path replace what it holds. */
      press_with_ctrl(XK_l);
      usleep(500 * 1000);
      press_with_ctrl(XK_a);
      for (const char *c = path; *c; c++) {
        char name[2] = {*c, 0};
        KeySym sym = *c == '/' ? XK_slash : *c == '.' ? XK_period : *c == '-' ? XK_minus : *c == '_' ? XK_underscore
                   : *c == ' ' ? XK_space : XStringToKeysym(name);
        press_keysym(sym);
      }
      usleep(400 * 1000);
      press_keysym(XK_Return);
    }
    XSync(dpy, False);
    long deadline = now_ms() + 4000;
    while (now_ms() < deadline && still_mapped(dialog)) usleep(50 * 1000);
    if (!still_mapped(dialog)) return 0;
  }
  fprintf(stderr, "app-xinput: the dialog stayed open\n");
  return 3;
}

/* A server timestamp, taken from a property change on our own window. */
static Time server_time(Window w) {
  Atom a = XInternAtom(dpy, "PAGEWICK_TEST_TIME", False);
  XSelectInput(dpy, w, PropertyChangeMask);
  XChangeProperty(dpy, w, a, XA_STRING, 8, PropModeAppend, NULL, 0);
  XEvent ev;
  do XNextEvent(dpy, &ev);
  while (ev.type != PropertyNotify);
  return ev.xproperty.time;
}

static void send_client(Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.display = dpy;
  ev.xclient.window = target;
  ev.xclient.message_type = type;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = l0;
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  XSendEvent(dpy, target, False, NoEventMask, &ev);
  XFlush(dpy);
}

/* The close button of a window manager: WM_DELETE_WINDOW to the main window. */
static int close_main(void) {
  Window w = wait_for_top_level(1, 10000);
  if (w == None) {
    fprintf(stderr, "app-xinput: no Pagewick window to close\n");
    return 1;
  }
  send_client(w, XInternAtom(dpy, "WM_PROTOCOLS", False), (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False),
              CurrentTime, 0, 0, 0);
  return 0;
}

/* Hands the dragged file list to the window that asks for it. */
static void answer_request(XSelectionRequestEvent *r, Atom uri_list, const char *uris) {
  XEvent reply;
  memset(&reply, 0, sizeof reply);
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = r->requestor;
  reply.xselection.selection = r->selection;
  reply.xselection.target = r->target;
  reply.xselection.time = r->time;
  reply.xselection.property = None;
  if (r->target == uri_list) {
    Atom prop = r->property != None ? r->property : r->target;
    XChangeProperty(dpy, r->requestor, prop, uri_list, 8, PropModeReplace, (const unsigned char *)uris, (int)strlen(uris));
    reply.xselection.property = prop;
  }
  XSendEvent(dpy, r->requestor, False, NoEventMask, &reply);
  XFlush(dpy);
}

static int drag(int count, char **paths, long hover_ms) {
  Window target = wait_for_top_level(1, 20000);
  if (target == None) {
    fprintf(stderr, "app-xinput: the Pagewick window is not there\n");
    return 2;
  }
  Atom XdndAware = XInternAtom(dpy, "XdndAware", False), XdndEnter = XInternAtom(dpy, "XdndEnter", False),
       XdndPosition = XInternAtom(dpy, "XdndPosition", False), XdndStatus = XInternAtom(dpy, "XdndStatus", False),
       XdndDrop = XInternAtom(dpy, "XdndDrop", False), XdndFinished = XInternAtom(dpy, "XdndFinished", False),
       XdndSelection = XInternAtom(dpy, "XdndSelection", False), XdndLeave = XInternAtom(dpy, "XdndLeave", False),
       XdndActionCopy = XInternAtom(dpy, "XdndActionCopy", False), UriList = XInternAtom(dpy, "text/uri-list", False);

  Atom type;
  int format;
  unsigned long items, after;
  unsigned char *data = NULL;
  if (XGetWindowProperty(dpy, target, XdndAware, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data) !=
          Success ||
      items == 0) {
    fprintf(stderr, "app-xinput: the window takes no drops\n");
    return 2;
  }
  XFree(data);

  char uris[8192] = "";
  for (int i = 0; i < count; i++) {
    strncat(uris, "file://", sizeof uris - strlen(uris) - 1);
    strncat(uris, paths[i], sizeof uris - strlen(uris) - 1);
    strncat(uris, "\r\n", sizeof uris - strlen(uris) - 1);
  }

  Window source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  Time t = server_time(source);
  XSetSelectionOwner(dpy, XdndSelection, source, t);

  XWindowAttributes a;
  XGetWindowAttributes(dpy, target, &a);
  long x = a.x + a.width / 2, y = a.y + a.height / 2;
  XTestFakeMotionEvent(dpy, -1, (int)x, (int)y, CurrentTime);

  send_client(target, XdndEnter, (long)source, 5L << 24, (long)UriList, 0, 0);
  send_client(target, XdndPosition, (long)source, 0, (x << 16) | y, (long)t, (long)XdndActionCopy);

  int dropped = 0;
  long deadline = now_ms() + 15000;
  while (now_ms() < deadline) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == SelectionRequest) {
        answer_request(&ev.xselectionrequest, UriList, uris);
      } else if (ev.type == ClientMessage && ev.xclient.message_type == XdndStatus && !dropped) {
        if (!(ev.xclient.data.l[1] & 1)) {
          fprintf(stderr, "app-xinput: the window refused the drag\n");
          return 3;
        }
        dropped = 1;
        if (hover_ms > 0) {
          /* Keep answering data requests while hovering, then leave without dropping. */
          long until = now_ms() + hover_ms;
          while (now_ms() < until) {
            while (XPending(dpy)) {
              XEvent pending;
              XNextEvent(dpy, &pending);
              if (pending.type == SelectionRequest) answer_request(&pending.xselectionrequest, UriList, uris);
            }
            usleep(10 * 1000);
          }
          send_client(target, XdndLeave, (long)source, 0, 0, 0, 0);
          XDestroyWindow(dpy, source);
          XSync(dpy, False);
          return 0;
        }
        send_client(target, XdndDrop, (long)source, 0, (long)t, 0, 0);
      } else if (ev.type == ClientMessage && ev.xclient.message_type == XdndFinished) {
        XDestroyWindow(dpy, source);
        XSync(dpy, False);
        return 0;
      }
    }
    usleep(10 * 1000);
  }
  fprintf(stderr, "app-xinput: the drop did not finish (%s)\n", dropped ? "dropped" : "no status");
  return 4;
}

/* The main window's top-left corner on the root window, and its size. */
static int main_window_place(int *x, int *y, int *w, int *h) {
  Window win = wait_for_top_level(1, 20000);
  if (win == None) {
    fprintf(stderr, "app-xinput: no main window\n");
    return 0;
  }
  XWindowAttributes a;
  Window child;
  if (!XGetWindowAttributes(dpy, win, &a) ||
      !XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), 0, 0, x, y, &child))
    return 0;
  *w = a.width;
  *h = a.height;
  return 1;
}

static int where(void) {
  int x, y, w, h;
  if (!main_window_place(&x, &y, &w, &h)) return 1;
  printf("%d %d %d %d\n", x, y, w, h);
  return 0;
}

static int clicks(int count, long gap_ms, int at_x, int at_y) {
  int x, y, w, h;
  if (!main_window_place(&x, &y, &w, &h)) return 1;
  XTestFakeMotionEvent(dpy, -1, x + at_x, y + at_y, 0);
  XFlush(dpy);
  usleep(50 * 1000);
  for (int i = 0; i < count; i++) {
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XFlush(dpy);
    printf("%ld\n", now_ms());
    fflush(stdout);
    usleep(20 * 1000);
    XTestFakeButtonEvent(dpy, 1, False, 0);
    XFlush(dpy);
    if (gap_ms > 20) usleep((gap_ms - 20) * 1000);
  }
  return 0;
}

/* Real key events for the main window: it takes the input focus, then the key goes to whatever
   element of the page has the focus. */
static int keys(const char *name, long count, long gap_ms, long hold_ms) {
  KeySym sym = XStringToKeysym(name);
  KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
  if (!code) {
    fprintf(stderr, "app-xinput: no key %s\n", name);
    return 64;
  }
  Window target = wait_for_top_level(1, 20000);
  if (target == None) {
    fprintf(stderr, "app-xinput: the Pagewick window is not there\n");
    return 2;
  }
  focus_window(target);
  if (hold_ms > 0) {
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XFlush(dpy);
    usleep((useconds_t)hold_ms * 1000);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XSync(dpy, False);
    return 0;
  }
  for (long i = 0; i < count; i++) {
    long next = now_ms() + gap_ms;
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XFlush(dpy);
    long left = next - now_ms();
    if (left > 0) usleep((useconds_t)left * 1000);
  }
  XSync(dpy, False);
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr,
            "usage: app-xinput choose PATH | cancel | drop PATH... | hover MS PATH | where |"
            " clicks N GAP X Y | close | keys KEY N MS | hold KEY MS\n");
    return 64;
  }
  dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "app-xinput: cannot open the display\n");
    return 2;
  }
  int ev_base, err_base, major, minor;
  if (!XTestQueryExtension(dpy, &ev_base, &err_base, &major, &minor)) {
    fprintf(stderr, "app-xinput: the display lacks XTEST\n");
    return 2;
  }
  int rc = 64;
  if (strcmp(argv[1], "choose") == 0 && argc == 3) rc = choose(argv[2], 0);
  else if (strcmp(argv[1], "cancel") == 0) rc = choose(NULL, 1);
  else if (strcmp(argv[1], "drop") == 0 && argc >= 3) rc = drag(argc - 2, argv + 2, 0);
  else if (strcmp(argv[1], "close") == 0) rc = close_main();
  else if (strcmp(argv[1], "hover") == 0 && argc == 4) rc = drag(1, argv + 3, atol(argv[2]) > 0 ? atol(argv[2]) : 1);
  else if (strcmp(argv[1], "where") == 0) rc = where();
  else if (strcmp(argv[1], "clicks") == 0 && argc == 6)
    rc = clicks(atoi(argv[2]), atol(argv[3]), atoi(argv[4]), atoi(argv[5]));
  else if (strcmp(argv[1], "keys") == 0 && argc == 5) rc = keys(argv[2], atol(argv[3]), atol(argv[4]), 0);
  else if (strcmp(argv[1], "hold") == 0 && argc == 4) rc = keys(argv[2], 0, 0, atol(argv[3]) > 0 ? atol(argv[3]) : 1);
  XCloseDisplay(dpy);
  return rc;
}
