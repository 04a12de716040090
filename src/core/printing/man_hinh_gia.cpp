/*
 * Writes two lines of text to a display on a serial port and keeps the chosen port in the
 * settings. nap() and luu() set m_port from the stored port, or from the first detected port when
 * the default setting is on. hien() opens the port, sets the line parameters when needed and
 * writes a whole screen. hienTong() defers hien() through a single-shot timer, so rapid updates
 * end in one write of the latest lines.
 */
#include "man_hinh_gia.h"

#include "db/app_db.h"
#include "esc_pos.h"
#include "platform/serial_ports.h"

#include <QSerialPort>

namespace kivora {

ManHinhGia::ManHinhGia(std::function<AppDb*()> db, QObject* parent)
    : QObject(parent), m_db(std::move(db)) {
    m_pending.setSingleShot(true);
    // The timer shows the lines stored by the most recent hienTong() call.
    connect(&m_pending, &QTimer::timeout, this, [this] { hien(m_next1, m_next2); });
}

QByteArray ManHinhGia::dongHienThi(const QString& text) {
    QByteArray out;
    // Each code point goes through EscPos::byteOf without folding, so only characters below 256
    // show as themselves.
    for (char32_t cp : text.toUcs4()) {
        if (out.size() == kColumns)
            break;
        // The display takes control bytes as commands (clear, cursor moves): text never
        // carries one.
        out += EscPos::byteOf(cp);
    }
    // The result is always exactly kColumns bytes: longer text is cut and shorter text is padded
    // with spaces, so every screen has the same length.
    return out.leftJustified(kColumns, ' ');
}

QStringList ManHinhGia::dsCong() const {
    // m_lister, when set, replaces the detection of ports.
    QStringList ports = m_lister ? m_lister() : detectSerialPorts();
    sortSerialPorts(ports);
    return ports;
}

QCoro::Task<std::optional<QString>> ManHinhGia::congDaLuu() {
    AppDb* db = m_db();
    if (!db)
        co_return std::nullopt;
    co_return co_await db->getSetting(QLatin1String(kPortKey));
}

QCoro::Task<bool> ManHinhGia::dungMacDinh() {
    AppDb* db = m_db();
    co_return db&& co_await db->getSetting(QLatin1String(kDefaultKey)) == QStringLiteral("1");
}

QCoro::Task<> ManHinhGia::luu(std::optional<QString> port, bool useDefault) {
    if (AppDb* db = m_db()) {
        // A missing port is stored as empty text, which nap() treats as none.
        co_await db->setSetting(QLatin1String(kPortKey), port.value_or(QString()));
        co_await db->setSetting(QLatin1String(kDefaultKey),
                                useDefault ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Setting the port clears m_configured so the next write sets the line parameters again.
    setPort(port && !port->isEmpty() ? port : std::nullopt);
}

void ManHinhGia::setPort(std::optional<QString> port) {
    m_port = std::move(port);
    m_configured = false;
}

QCoro::Task<> ManHinhGia::nap() {
    std::optional<QString> saved = co_await congDaLuu();
    if (saved && saved->isEmpty())
        saved.reset();
    // The first sorted port is used only when no port is stored and the default setting is "1".
    if (!saved && co_await dungMacDinh()) {
        const QStringList ports = dsCong();
        if (!ports.isEmpty())
            saved = ports.first();
    }
    m_port = saved;
}

std::optional<QString> ManHinhGia::hien(const QString& line1, const QString& line2,
                                        const std::optional<QString>& congThu) {
    // congThu tries another port for this write without changing m_port.
    const std::optional<QString> port = congThu ? congThu : m_port;
    if (!port)
        return QStringLiteral("No COM port selected.");
    QSerialPort serial;
    serial.setPortName(serialDevicePath(*port));
    // Each failure clears m_configured so the next write sets the line parameters again.
    const auto fail = [&](const QString& why) {
        m_configured = false;
        m_lastError = why;
        return m_lastError;
    };
    if (!serial.open(QIODevice::WriteOnly))
        return fail(serial.errorString());
    // 9600 baud, 8 data bits, no parity, 1 stop bit. Set on the open handle every time: the
    // flag only records that it was done since the last change or failure.
    if (!m_configured) {
        const bool ok =
            serial.setBaudRate(QSerialPort::Baud9600) && serial.setDataBits(QSerialPort::Data8) &&
            serial.setParity(QSerialPort::NoParity) && serial.setStopBits(QSerialPort::OneStop);
        m_configured = ok;
    }
    const QByteArray screen = QByteArray(1, '\x0c') + dongHienThi(line1) + dongHienThi(line2);
    // The write counts as done only when every byte was accepted and sent within 1000 ms.
    if (serial.write(screen) != screen.size() || !serial.waitForBytesWritten(1000))
        return fail(serial.errorString());
    serial.close();
    ++m_writes;
    m_lastError.reset();
    return std::nullopt;
}

void ManHinhGia::hienTong(const QString& line1, const QString& line2) {
    // Without a port nothing is queued. With one, each call restarts the timer, so only the lines
    // of the last call in a burst within kDebounceMs are written, and hien()'s result goes only to
    // m_lastError.
    if (!m_port)
        return;
    m_next1 = line1;
    m_next2 = line2;
    m_pending.start(kDebounceMs);
}

} // namespace kivora
