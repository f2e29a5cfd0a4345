// Drops a list of URIs on a window through the X drag-and-drop protocol
// (XDND), as a file manager does when a file is dragged onto the window:
// enter, one position at the window's centre, the drop once the window has
// accepted, the data on request, and the end.
//
//   x_drop WINDOW-ID URI...
//
// Exits 0 when the window took the drop, 1 when it refused it or did not
// answer within 10 s.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/select.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

Display* display = nullptr;
Window source = 0, target = 0;

Atom A(const char* name) { return XInternAtom(display, name, False); }

void Send(Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = to;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(display, to, False, NoEventMask, &e);
  XFlush(display);
}

// The next event within `ms`; false on time-out.
bool NextEvent(XEvent& e, int ms) {
  const int fd = ConnectionNumber(display);
  while (XPending(display) == 0) {
    fd_set read;
    FD_ZERO(&read);
    FD_SET(fd, &read);
    timeval limit{ms / 1000, (ms % 1000) * 1000};
    if (select(fd + 1, &read, nullptr, nullptr, &limit) <= 0) return false;
  }
  XNextEvent(display, &e);
  return true;
}

// The window that takes drops at the pointer: the target itself or the
// deepest child with the XdndAware property, as toolkits put it on their
// top-level windows.
Window AwareWindow(Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, w, A("XdndAware"), 0, 1, False, AnyPropertyType, &type, &format, &items,
                         &left, &data) == Success &&
      data != nullptr) {
    XFree(data);
    if (items > 0) return w;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: x_drop WINDOW-ID URI...\n");
    return 2;
  }
  display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_drop: cannot open the display\n");
    return 1;
  }
  target = std::strtoul(argv[1], nullptr, 0);
  if (AwareWindow(target) == 0) {
    std::fprintf(stderr, "x_drop: window %s takes no drops (no XdndAware)\n", argv[1]);
    return 1;
  }
  std::string list;
  for (int i = 2; i < argc; ++i) list += std::string(argv[i]) + "\r\n";

  source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom selection = A("XdndSelection"), uriList = A("text/uri-list"), copy = A("XdndActionCopy");
  XSetSelectionOwner(display, selection, source, CurrentTime);

  // The centre of the target, in root coordinates.
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, target, &attributes);
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2,
                        attributes.height / 2, &x, &y, &child);

  Send(target, A("XdndEnter"), static_cast<long>(source), 5L << 24, static_cast<long>(uriList), 0, 0);
  Send(target, A("XdndPosition"), static_cast<long>(source), 0, (static_cast<long>(x) << 16) | y, CurrentTime,
       static_cast<long>(copy));

  bool dropped = false;
  XEvent e{};
  while (NextEvent(e, 10000)) {
    if (e.type == ClientMessage && e.xclient.message_type == A("XdndStatus")) {
      if (dropped) continue;
      if ((e.xclient.data.l[1] & 1) == 0) {
        std::fprintf(stderr, "x_drop: the window refused the drop\n");
        Send(target, A("XdndLeave"), static_cast<long>(source), 0, 0, 0, 0);
        return 1;
      }
      Send(target, A("XdndDrop"), static_cast<long>(source), 0, CurrentTime, 0, 0);
      dropped = true;
    } else if (e.type == SelectionRequest) {
      const XSelectionRequestEvent& r = e.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = r.requestor;
      reply.xselection.selection = r.selection;
      reply.xselection.target = r.target;
      reply.xselection.time = r.time;
      reply.xselection.property = None;
      if (r.target == uriList) {
        XChangeProperty(display, r.requestor, r.property, uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
        reply.xselection.property = r.property;
      }
      XSendEvent(display, r.requestor, False, NoEventMask, &reply);
      XFlush(display);
    } else if (e.type == ClientMessage && e.xclient.message_type == A("XdndFinished")) {
      XCloseDisplay(display);
      return 0;
    }
  }
  std::fprintf(stderr, "x_drop: no answer from the window\n");
  return 1;
}
