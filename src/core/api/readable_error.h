#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace kivora {

// A failure of a server call, put in words the staff can act on.
struct ReadableError {
    QString code;
    QString message;
    std::optional<QString> advice;
    std::optional<QString> detail;

    bool networkDown() const;
    bool wrongPassword() const;
    bool mayOpenOffline() const;
    QString toString() const;
};

// Turns anything a server call threw into a ReadableError. `address` is the current server address,
// quoted in the advice. Never throws.
ReadableError readableError(const std::exception_ptr& error, const QString& address);

// Advice for a server error code, if the till knows one.
std::optional<QString> adviceFor(const QString& code);
// The label of a form field the server named.
QString fieldLabel(const QString& field);
// A tidied excerpt of the server's own message: white space folded, at most 150 characters
// plus "…".
std::optional<QString> tidyExcerpt(const std::optional<QString>& text);

} // namespace kivora
