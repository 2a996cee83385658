// A library that the stand-in backend needs and that is nowhere to be found when the backend is opened.
int orvelle_vanished_engine() { return 0; }
