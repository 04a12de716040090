#pragma once

class QAbstractSocket;

namespace kivora {

// Closes the connection with a reset instead of an orderly close. A client that has already
// sent its whole job and shut down its side cannot tell an orderly close from a job taken, so
// a connection the till refuses or cuts must end with a reset: the client's next read or write
// then fails and it knows its job did not go through.
void abortWithReset(QAbstractSocket& socket);

} // namespace kivora
