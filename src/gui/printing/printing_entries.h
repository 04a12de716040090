#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace kivora {

class AppDb;
class CauHinhQuan;
class ChiaMayIn;
class GuiPrompts;
class ManHinhGia;
class PosApi;
class PosMau;
class Session;
class SellingCore;

// What the printer and device screens need from the selling screen that opens them.
struct PrintingDeps {
    QWidget* context;
    const PosMau& mau;
    GuiPrompts& prompts;
    SellingCore& core;
    AppDb& db;
    Session& session;
    PosApi* api = nullptr;
    CauHinhQuan* cauHinh = nullptr;
    ChiaMayIn* relay = nullptr;
    ManHinhGia* pole = nullptr;
    QString serverAddress;
};

// Whether a settings-menu or quick-access key opens one of these screens: "printer",
// "invoice_template", "Printer setup", "Printer sharing", "Peripherals".
bool isPrintingEntry(const QString& key);
// Opens the screen of `key` and waits until it is closed (a saved template is stored and
// shared on the way out).
QCoro::Task<> openPrintingEntry(QString key, PrintingDeps deps);

} // namespace kivora
