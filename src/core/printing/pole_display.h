#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

namespace kivora {

class AppDb;

// The customer pole display: a two-line, 20-character display on a serial port showing the
// item just rung up and the amount due.
class PoleDisplay : public QObject {
    Q_OBJECT
public:
    static constexpr int kColumns = 20;
    static constexpr int kDebounceMs = 200;
    static constexpr auto kPortKey = "vfd.port";
    static constexpr auto kDefaultKey = "vfd.default";

    explicit PoleDisplay(std::function<AppDb*()> db, QObject* parent = nullptr);

    // Detected ports, sorted by their number. Found on the pool: asking the machine (the
    // registry on Windows) may take seconds.
    QCoro::Task<QStringList> listPorts() const;
    // Replaces the machine's port detection (a pseudo-terminal in tests).
    void setPortLister(std::function<QStringList()> lister) { m_lister = std::move(lister); }
    QCoro::Task<std::optional<QString>> savedPort();
    QCoro::Task<bool> usesDefault();
    QCoro::Task<> save(std::optional<QString> port, bool useDefault);
    QCoro::Task<> load();

    // Writes one screen now; nothing on success, else the reason. The port is opened and
    // written on the pool: a display that does not take its bytes holds a pool thread for up
    // to a second, never the UI.
    QCoro::Task<std::optional<QString>> show(QString line1, QString line2,
                                             std::optional<QString> tryPort = std::nullopt);
    // The debounced write used while selling: only the last of a burst reaches the display.
    void showTotal(const QString& line1, const QString& line2);

    // One display line: 20 bytes, padded with spaces; control characters become "?".
    static QByteArray displayLine(const QString& text);

    std::optional<QString> port() const { return m_port; }
    void setPort(std::optional<QString> port);
    std::optional<QString> lastError() const { return m_lastError; }
    int writes() const { return m_writes; }

private:
    QCoro::Task<> showLatest();

    std::function<AppDb*()> m_db;
    std::function<QStringList()> m_lister;
    std::optional<QString> m_port;
    bool m_configured = false;
    QTimer m_pending;
    QString m_next1, m_next2;
    bool m_writing = false; // a debounced write is on its way: the next waits for it
    bool m_again = false;
    std::optional<QString> m_lastError;
    int m_writes = 0;
};

} // namespace kivora
