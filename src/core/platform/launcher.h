#pragma once

#include <QString>
#include <QStringList>

namespace kivora {

// Starts programs that outlive the till (the installer, the on-screen keyboard, a browser).
class Launcher {
public:
    virtual ~Launcher() = default;
    // True when the program was started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Opens `link` in the system's web browser; true when the browser was started. On Windows
    // through the URL protocol handler, elsewhere with the desktop's opener.
    virtual bool openUrl(const QString& link);
    // Why the last start failed.
    virtual QString lastError() const { return QString(); }
};

class SystemLauncher final : public Launcher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override;
    QString lastError() const override { return m_lastError; }

private:
    QString m_lastError;
};

} // namespace kivora
