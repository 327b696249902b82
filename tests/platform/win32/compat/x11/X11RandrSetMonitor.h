/*
 * Builds and sends a RandR SetMonitor request over xcb, returning a checked cookie, so a server
 * error waits for xcb_request_check.
 */
#pragma once

#include <sys/uio.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdint>

namespace Tovalin::Testing {

// RandR's SetMonitor, sent by hand: libxcb's own serializer for it trips an
// assertion inside libxcb.
inline xcb_void_cookie_t X11RandrSetMonitor(xcb_connection_t* connection, xcb_window_t root, xcb_randr_monitor_info_t monitor)
{
    struct {
        std::uint8_t majorOpcode;
        std::uint8_t minorOpcode;
        std::uint16_t length;
        xcb_window_t window;
        xcb_randr_monitor_info_t monitor;
    } request {};
    static_assert(sizeof(request) == 32);
    request.minorOpcode = XCB_RANDR_SET_MONITOR;
    request.window = root;
    request.monitor = monitor;
    // No output ids follow the fixed 32 bytes, so the count sent must be 0.
    request.monitor.nOutput = 0;
    // xcb_send_request may use the two entries before the vector it is given, so the request sits
    // in the third.
    iovec parts[3] {};
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(request);
    xcb_protocol_request_t protocol { 1, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1 };
    return xcb_void_cookie_t { xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &protocol) };
}

} // namespace Tovalin::Testing
