// Keeps a room that holds only headers a library CMake can build.
