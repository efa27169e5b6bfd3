// Found before the real bzlib.h when a front end is compiled: the front ends reach the engine only
// through Units/UpdateRun.h and Units/RunView.h, so that the transfers and the decoder (libcurl,
// libbz2) stay inside it.
#error "a front end includes bzlib.h; use Units/UpdateRun.h"
