#pragma once

#include "pos_screen_driver.h"
#include "shots.h"

#include "printing/printer_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <functional>

namespace kivora::test {

// Points the store's bill printer at a virtual printer on `port`.
inline void useBillPrinter(TillWindow& till, quint16 port) {
    PrinterConfig printers(*till.services->db);
    await(printers.saveBill({{"ip", "127.0.0.1"}, {"port", port}, {"paper", "K80"}}));
}

// Types `text` into `w` one key at a time, Vietnamese letters too (QTest's own typing knows
// only ASCII keys).
inline void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
    }
}

// Opens the settings menu and taps its entry `label`.
inline void settingsEntry(TillWindow& till, const QString& label) {
    till.click("settingsButton");
    QLabel* entry = nullptr;
    const auto found = [&] {
        for (QLabel* l : till.root->window()->findChildren<QLabel*>())
            if (l->text() == label && l->isVisible())
                entry = l;
        return entry != nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(found(), kWait);
    QTest::mouseClick(entry->parentWidget(), Qt::LeftButton);
}

// Jobs a virtual printer has written so far.
inline int jobCount(const QString& outDir) {
    return int(QDir(outDir).entryList({QStringLiteral("job-*.png")}, QDir::Files).size());
}

// Opens table `table` from its tile, adds the first product of the grid and pays in dollars.
inline void sellOneAndPay(TillWindow& till, qint64 table) {
    SellingCore& core = till.screen()->core();
    till.click("view-1");
    QTRY_COMPARE_WITH_TIMEOUT(core.state.view(), 1, kWait);
    clickTile(till, table);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("openTableDialog"), kWait);
    till.click("openTableConfirm");
    QTRY_COMPARE_WITH_TIMEOUT(core.state.current(), table, kWait);
    clickProduct(till, 0);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(core.state.peek(table).lines.size(), 1, kWait);
    till.click("payButton");
    QTRY_VERIFY_WITH_TIMEOUT(till.find<QWidget>("paymentDialog"), kWait);
    till.click("payConfirm");
    QTRY_VERIFY_WITH_TIMEOUT(!core.state.book.isOpen(table), kWait);
}

// Pictures of what `open` shows, in the dark and the light palette at 1280×720 and 1920×1080,
// written as `name`_dark_720.png and so on. `open` runs with no dialog over the screen (the
// palette button is pressed between the palettes) and `close` leaves it that way again.
inline void shotsInBothPalettes(TillWindow& till, const QString& name,
                                const std::function<void()>& open,
                                const std::function<void()>& close) {
    for (const bool light : {false, true}) {
        if (till.theme.palette().light != light) {
            till.click("themeButton");
            // The theme's own notice comes and goes before the pictures.
            QTRY_VERIFY_WITH_TIMEOUT(till.snack().startsWith("Theme: "), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(till.snack().isEmpty(), kWait);
        }
        QTRY_COMPARE_WITH_TIMEOUT(till.theme.palette().light, light, kWait);
        open();
        if (QTest::currentTestFailed())
            return;
        for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
            till.root->resize(size);
            QCoreApplication::sendPostedEvents(); // the new size's layout, before the picture
            shot(*till.root,
                 QStringLiteral("%1_%2_%3").arg(name, light ? "light" : "dark").arg(size.height()));
        }
        till.root->resize(1280, 720);
        close();
        if (QTest::currentTestFailed())
            return;
    }
    till.click("themeButton");
    QTRY_VERIFY_WITH_TIMEOUT(!till.theme.palette().light, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(till.snack().startsWith("Theme: "), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(till.snack().isEmpty(), kWait);
}

} // namespace kivora::test
