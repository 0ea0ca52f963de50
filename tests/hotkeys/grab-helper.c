/* Grabs Ctrl+<key> on the root window of $DISPLAY (all lock variants), prints "grabbed" or
 * "refused", then holds the grab until its standard input closes.
 *   hotkeys-grab-helper KEYSYM-NUMBER */
#include <stdio.h>
#include <stdlib.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    xcb_connection_t* connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection))
        return 3;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols, (xcb_keysym_t)strtoul(argv[1], NULL, 0));
    if (!keycodes || keycodes[0] == XCB_NO_SYMBOL)
        return 4;

    int refused = 0;
    const uint16_t locks[] = { 0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 };
    for (int i = 0; i < 4; ++i) {
        xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 1, root, XCB_MOD_MASK_CONTROL | locks[i],
            keycodes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(connection, cookie);
        if (error) {
            refused = 1;
            free(error);
        }
    }
    puts(refused ? "refused" : "grabbed");
    fflush(stdout);

    while (getchar() != EOF) {
    }
    free(keycodes);
    xcb_key_symbols_free(symbols);
    xcb_disconnect(connection);
    return refused;
}
