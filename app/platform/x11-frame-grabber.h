#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

// Pictures of the X screen or of one window, the cursor and the pointer's left and right presses,
// read on an X connection of its own for a capture thread: every call runs on the thread that makes
// it. The picture comes through shared memory (MIT-SHM), a window's from the picture the server keeps
// of it (XComposite), whatever covers it; the cursor from XFixes, the presses from XInput2 raw
// events, so they are seen whatever window has the focus. Coordinates are root-window pixels unless
// said otherwise. Where the server reports what changed on the screen (DAMAGE, with XFixes regions
// and shared-memory pixmaps), a screen picture is kept and only its changed parts are copied again.
class X11FrameGrabber {
public:
    enum Button { LeftButton = 1, RightButton = 3 };

    // The cursor's picture: premultiplied 32-bit ARGB, width x height, hot spot inside it.
    struct Cursor {
        QPoint position;
        QPoint hotSpot;
        QSize size;
        std::vector<uint32_t> argb;
        bool known = false;
    };

    // The followed window as the server has it now.
    struct WindowState {
        bool exists = false;
        // Mapped and shown (all its ancestors mapped): only then has it a picture.
        bool viewable = false;
        // Its inside (without the border) in root coordinates.
        QRect rect;
    };

    X11FrameGrabber();
    ~X11FrameGrabber();
    X11FrameGrabber(const X11FrameGrabber&) = delete;
    X11FrameGrabber& operator=(const X11FrameGrabber&) = delete;

    // `displayName` empty: the DISPLAY of the environment. False, with a warning, without a display,
    // without MIT-SHM or on a screen that is not 32 bits per pixel. Presses need XInput 2; without it
    // there are none.
    bool open(const QByteArray& displayName = QByteArray());

    // The n-th RandR monitor (0-based), or the whole root window when there is no such monitor.
    QRect screenGeometry(int screen);
    QSize rootSize() const;

    // Copies `rect` (inside the root window) into the picture; false when the server refused.
    bool grab(const QRect& rect);
    // Brings the picture of `rect` (inside the root window) up to date: copies only what changed on
    // the screen since the last call, and `stale` (picture coordinates: parts the caller painted
    // over). Everything is copied on the first call for a rect, after any other grab, and always when
    // the server does not report changes. `changed` is set to what was copied, in picture
    // coordinates. False when the server refused.
    bool grabChanges(const QRect& rect, const QRegion& stale, QRegion& changed);
    // Follows `window` (0: none): the server keeps its picture off screen from now on, and lets the
    // previously followed one go. False, following none, when the window does not exist.
    bool followWindow(uint32_t window);
    // False without the Composite extension (0.2 or later): windows cannot be followed.
    bool canFollowWindows() const;
    WindowState windowState();
    // Copies `rect` (window coordinates, inside the window) of the followed window's picture; false
    // when the window is gone or not shown, or the server refused.
    bool grabWindow(const QRect& rect);

    // The last picture: 32-bit pixels, blue first in memory (B, G, R, X), stride() bytes a line.
    uint8_t* pixels() const;
    int stride() const;

    // The pointer's position and the cursor's picture; the picture is fetched again only when the
    // cursor changed. `known` is false when the server did not answer.
    const Cursor& cursor();

    // Left and right presses since the last call, oldest first.
    QList<Button> takePresses();

private:
    bool ensureSegment(size_t bytes);
    bool grabDrawable(uint32_t drawable, const QRect& rect);
    void releaseSegment();
    void openDamage();
    bool ensureKeptPicture(const QRect& rect);
    void releaseKeptPicture();
    // What changed on the screen since the last call; false when the server did not say.
    bool takeDamage(QRegion& damage);

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    QSize m_rootSize;
    uint8_t m_xinputOpcode = 0;
    bool m_xfixes = false;
    bool m_composite = false;
    uint32_t m_window = 0;
    int m_windowBorder = 0;
    uint32_t m_segment = 0;
    int m_shmId = -1;
    uint8_t* m_memory = nullptr;
    size_t m_capacity = 0;
    int m_stride = 0;
    uint32_t m_cursorSerial = 0;
    Cursor m_cursor;
    // Changes on the screen: the damage object on the root window, the region it is read into, and
    // the shared-memory pixmap over the segment that holds the kept picture of m_keptRect.
    uint8_t m_rootDepth = 0;
    uint32_t m_damage = 0;
    uint32_t m_damageRegion = 0;
    uint32_t m_copyContext = 0;
    uint32_t m_keptPixmap = 0;
    QRect m_keptRect;
};
