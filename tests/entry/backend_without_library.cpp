// A stand-in of the backend module that needs a library which the system loader cannot find, as the
// backend needs the web engine's libraries.
int orvelle_vanished_engine();

extern "C" [[gnu::visibility("default")]] int orvelle_stand_in_backend() { return orvelle_vanished_engine(); }
