/*
 * Drives a two-line serial customer display. The port comes from setPort, from the saved settings
 * through save and load, or from the first detected port when the default flag is on. show clears
 * the screen and writes two fixed-width lines on the pool, and it tracks whether the line settings
 * have been applied since the last port change or failure. showTotal keeps the newest pair of
 * lines and restarts a single-shot timer. When the timer fires, showLatest writes that pair; a
 * request that arrives during a write only sets a flag, and the loop then writes the latest lines
 * again.
 */
#include "pole_display.h"

#include "db/app_db.h"
#include "esc_pos.h"
#include "platform/on_pool.h"
#include "platform/serial_ports.h"

#include <QPointer>
#include <utility>

namespace kivora {

PoleDisplay::PoleDisplay(std::function<AppDb*()> db, QObject* parent)
    : QObject(parent), m_db(std::move(db)) {
    m_pending.setSingleShot(true);
    // Each timer expiry starts showLatest without awaiting it.
    connect(&m_pending, &QTimer::timeout, this, [this] { [[maybe_unused]] auto t = showLatest(); });
}

QByteArray PoleDisplay::displayLine(const QString& text) {
    QByteArray out;
    for (char32_t cp : text.toUcs4()) {
        // One byte is added per code point, so text is cut at 20 bytes: a 25-character name keeps
        // only its first 20.
        if (out.size() == kColumns)
            break;
        // The display takes control bytes as commands (clear, cursor moves): text never
        // carries one.
        out += EscPos::byteOf(cp);
    }
    // Short text is padded so the second line always starts 20 bytes after the clear byte, e.g.
    // "Tea" becomes "Tea" plus 17 spaces.
    return out.leftJustified(kColumns, ' ');
}

QCoro::Task<QStringList> PoleDisplay::listPorts() const {
    // An injected lister runs on the calling thread; only real detection goes to the pool.
    QStringList ports = m_lister ? m_lister() : co_await onPool([] { return detectSerialPorts(); });
    sortSerialPorts(ports);
    co_return ports;
}

QCoro::Task<std::optional<QString>> PoleDisplay::savedPort() {
    AppDb* db = m_db();
    if (!db)
        co_return std::nullopt;
    co_return co_await db->getSetting(QLatin1String(kPortKey));
}

QCoro::Task<bool> PoleDisplay::usesDefault() {
    AppDb* db = m_db();
    // A missing database or a missing setting counts as false; only the exact text "1" turns the
    // default on.
    co_return db&& co_await db->getSetting(QLatin1String(kDefaultKey)) == QStringLiteral("1");
}

QCoro::Task<> PoleDisplay::save(std::optional<QString> port, bool useDefault) {
    if (AppDb* db = m_db()) {
        // No port is stored as an empty string, which load reads back as no port.
        co_await db->setSetting(QLatin1String(kPortKey), port.value_or(QString()));
        co_await db->setSetting(QLatin1String(kDefaultKey),
                                useDefault ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // An empty name is treated like no port. setPort also forces the next write to reconfigure the
    // line.
    setPort(port && !port->isEmpty() ? port : std::nullopt);
}

void PoleDisplay::setPort(std::optional<QString> port) {
    m_port = std::move(port);
    m_configured = false;
}

QCoro::Task<> PoleDisplay::load() {
    std::optional<QString> saved = co_await savedPort();
    // An empty saved port falls through to default detection, as if nothing were saved.
    if (saved && saved->isEmpty())
        saved.reset();
    if (!saved && co_await usesDefault()) {
        const QStringList ports = co_await listPorts();
        if (!ports.isEmpty())
            saved = ports.first();
    }
    m_port = saved;
}

QCoro::Task<std::optional<QString>> PoleDisplay::show(QString line1, QString line2,
                                                      std::optional<QString> tryPort) {
    // tryPort tests another port without replacing m_port.
    const std::optional<QString> port = tryPort ? tryPort : m_port;
    if (!port)
        co_return QStringLiteral("No COM port selected.");
    QPointer<PoleDisplay> self(this);
    const QString device = serialDevicePath(*port);
    const QByteArray screen = QByteArray(1, '\x0c') + displayLine(line1) + displayLine(line2);
    // The line settings are set on the open handle until they have been set once since the
    // last change or failure.
    const bool configure = !m_configured;
    const SerialWrite w = co_await onPool(
        [device, screen, configure] { return writeSerial(device, screen, configure); });
    // The object was destroyed during the pool write, so only the result is passed back and no
    // member is touched.
    if (!self)
        co_return w.error;
    if (w.error) {
        m_configured = false;
        m_lastError = w.error;
        co_return w.error;
    }
    // The flag stays set once any write has configured the line, and it is cleared only by a
    // failure or a port change.
    m_configured = m_configured || w.configured;
    ++m_writes;
    m_lastError.reset();
    co_return std::nullopt;
}

QCoro::Task<> PoleDisplay::showLatest() {
    // The exchange sets the flag and returns its old value, so only one write loop runs at a time.
    if (std::exchange(m_writing, true)) {
        m_again = true; // written when the one under way is done
        co_return;
    }
    QPointer<PoleDisplay> self(this);
    do {
        m_again = false;
        co_await show(m_next1, m_next2);
        if (!self)
            co_return;
    } while (m_again && m_port);
    m_writing = false;
}

void PoleDisplay::showTotal(const QString& line1, const QString& line2) {
    // Without a port the lines are not even kept.
    if (!m_port)
        return;
    m_next1 = line1;
    m_next2 = line2;
    // Restarting the timer collapses calls less than 200 ms apart into one write of the last pair.
    m_pending.start(kDebounceMs);
}

} // namespace kivora
