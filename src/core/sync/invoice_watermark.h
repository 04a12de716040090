#pragma once

#include <QCoroTask>

namespace kivora {

class AppDb;
class PosApi;
class Session;

// Raises the local invoice counters to the last numbers the server knows for this till
// ("BL" then "DH"), so a till whose database was replaced continues the day's numbering.
// Each kind's failure is swallowed and the next kind is tried.
QCoro::Task<> syncInvoiceCounters(PosApi& api, AppDb& db, const Session& session);

} // namespace kivora
