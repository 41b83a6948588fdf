/*
 * Sets the caption hint on X11 by writing a window property over Qt's own xcb connection. apply()
 * resolves two atoms, then replaces the property; without xcb support it just returns false.
 */
#include "host/caption_theme_linux.h"

#include <QGuiApplication>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace mebrix::host {
namespace {

#if QT_CONFIG(xcb)
// Creates the atom if the server lacks it. This waits for a server round trip, and the reply is
// ours to free.
xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name)
{
    const xcb_intern_atom_cookie_t cookie
        = xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}
#endif

} // namespace

std::unique_ptr<CaptionTheme> CaptionTheme::createPlatform()
{
    return std::make_unique<LinuxCaptionTheme>();
}

std::optional<bool> LinuxCaptionTheme::systemPrefersDark() const
{
    // Without a hint the window manager already draws the caption in the desktop's own theme.
    return std::nullopt;
}

bool LinuxCaptionTheme::apply(QWindow& window, bool dark)
{
#if QT_CONFIG(xcb)
    // The interface is null on other platforms such as Wayland. The handle check matters because
    // winId() below would otherwise create the native window.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !window.handle())
        return false;
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t property = internAtom(connection, propertyName());
    const xcb_atom_t utf8 = internAtom(connection, QByteArrayLiteral("UTF8_STRING"));
    if (property == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return false;
    const QByteArray value = variant(dark);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
        property, utf8, 8, static_cast<uint32_t>(value.size()), value.constData());
    // xcb queues requests, so the change could otherwise linger unsent. True means sent, not that
    // the window manager follows it.
    xcb_flush(connection);
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(dark);
    return false;
#endif
}

} // namespace mebrix::host
