#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kivora::test {

// The tests' peers, the sandbox server and the virtual printer, are Linux programs even when
// the tests are Windows programs running under Wine (scripts/windows-build). These helpers
// hide the difference.

// True in a Windows program running under Wine.
bool underWine();

// A path as the peers see it: the same, except under Wine, where a Windows path
// (C:\users\...\Temp\x) becomes the Linux path Wine keeps it under.
QString peerPath(const QString& path);

// Starts a peer. Under Wine a Linux program runs detached from the process handle Wine gives
// back, which can neither stop it nor see it end; it is started through a shell that reports
// its Linux process id first, so that stopPeer can end it.
void startPeer(QProcess& process, const QString& program, const QStringList& arguments);
// Whether a peer started with startPeer still runs.
bool peerRunning(QProcess& process);
// Kills a peer started with startPeer and waits (at most 5 s) for it to end.
void stopPeer(QProcess& process);
// Waits up to `ms` for more of the peer's output and returns what came since the last call.
// Under Wine a Linux program does not get the pipes of the process handle (Wine hands them
// to Windows programs only), so the peer writes to a file that is read here instead.
QByteArray readPeerOutput(QProcess& process, int ms);

// Under Wine: starts a Linux pseudo-terminal linked into Wine's prefix as a COM port, whose
// far end's bytes come back through readPeerOutput, and returns the port's name (COM<n>);
// empty on Windows itself. stopSerialBridge ends it and removes the port.
QString startSerialBridge(QProcess& process);
void stopSerialBridge(QProcess& process);

} // namespace kivora::test
