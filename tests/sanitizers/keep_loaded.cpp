// Linked into the tests of the AddressSanitizer build only.
//
// Leak checking runs at exit, after libraries loaded at run time (the OpenGL driver, Qt's
// plugins) may have been unloaded: what their static data still pointed to then reads as
// leaked, from a module that no report can name and no suppression can match. Keeping every
// library loaded leaves those blocks reachable, as they were.
extern "C" int dlclose(void *)
{
    return 0;
}
