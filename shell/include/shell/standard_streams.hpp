#pragma once

namespace shell {

// Gives each of the standard streams 0, 1 and 2 that the process was started without the null
// device. A launcher may start the program with one of them closed; the next file or connection
// opened would then take its number, and a line meant for the stream would land in it (the X
// connection, say). With the null device there, such a line goes nowhere, as it would have with
// no stream. Must run before anything opens a file or a connection.
void open_missing_standard_streams();

} // namespace shell
