#pragma once
// SIGINT and SIGTERM (on Windows: Ctrl+C, Ctrl+Break and the console closing) end the terminal
// launcher as before, but first remove the temporary copy being written, so an interrupted run
// leaves nothing beside the game's files.

void install_stop_signal_cleanup();
