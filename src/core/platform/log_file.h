#pragma once

#include <QString>
#include <QtGlobal>

namespace kivora {

// The till's own log: every message of warning level and above (and info) goes to
// "kivora.log" in a folder, alongside wherever messages went before. The file never grows past
// `maxBytes`: it is then renamed to "kivora.log.1" (older ones move up, the oldest of `files`
// is dropped). Secrets are masked before a line is written (see redact).
class LogFile {
public:
    static constexpr qint64 kMaxBytes = 1024 * 1024;
    static constexpr int kFiles = 3;

    // Starts writing into `folder`; replaces a log installed before.
    static void install(const QString& folder, qint64 maxBytes = kMaxBytes, int files = kFiles);
    // Stops writing; messages go only where they went before install.
    static void uninstall();
    // The path of the file being written, or empty.
    static QString currentPath();

    // `line` with bearer and basic credentials, token, password, PIN and secret values, and
    // card-length digit runs replaced by a mark.
    static QString redact(QString line);
};

} // namespace kivora
