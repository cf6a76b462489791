/*
 * Connects to the X server named by DISPLAY and reads the RESOURCE_MANAGER string from the root of
 * the screen that the display name chose. The first Xft.dpi line is turned into a scale over 96
 * dpi; every failure along the way gives 0.
 */
#include "platform/TextScale.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace Platform {

double DesktopTextScale()
{
    if (!std::getenv("DISPLAY"))
        return 0;
    int number = 0;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, &number),
                                                                                   &xcb_disconnect);
    if (!connection || xcb_connection_has_error(connection.get()))
        return 0;
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    // Steps forward to the preferred screen's number; a number beyond the last screen leaves none,
    // and 0 is returned.
    for (; screen.rem && number > 0; --number)
        xcb_screen_next(&screen);
    if (!screen.rem)
        return 0;
    // The resources xrdb and the desktops' settings daemons keep on the first screen's root.
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        connection.get(), 0, screen.data->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection.get(), cookie, nullptr), &std::free);
    if (!reply || reply->format != 8)
        return 0;
    const std::string resources(static_cast<const char *>(xcb_get_property_value(reply.get())),
                                size_t(xcb_get_property_value_length(reply.get())));
    static const char key[] = "Xft.dpi:";
    for (size_t line = 0; line < resources.size();) {
        size_t end = resources.find('\n', line);
        if (end == std::string::npos)
            end = resources.size();
        // The key matches only at a line's start. With "Xft.dpi:\t144", strtod skips the tab and
        // reads 144, and 144 / 96 gives 1.5; a zero or unreadable value gives 0.
        if (resources.compare(line, sizeof key - 1, key) == 0) {
            const double dpi = std::strtod(resources.c_str() + line + sizeof key - 1, nullptr);
            return dpi > 0 ? dpi / 96.0 : 0;
        }
        line = end + 1;
    }
    return 0;
}

}
