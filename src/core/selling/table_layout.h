#pragma once

#include "table_map.h"

#include <QCoroTask>
#include <QList>

namespace kivora {

class CauHinhQuan;
class SellingState;
struct SoBan;

// Tables in use: with lines, or opened and waiting for their first line. Ascending.
QList<qint64> banDangDung(const SoBan& book);

// The save step of the table layout editor. Refuses ("Layout not saved") when a table in use
// would fall outside the new count, leaving `shown` unchanged; otherwise `shown` becomes the
// edited map at once, which is stored and pushed to the store's other tills, and the screen
// says "Layout saved: …". True when saved.
QCoro::Task<bool> luuSoDoBan(SellingState& s, CauHinhQuan* cauHinh, SoDoBan& shown, SoDoBan edited);

} // namespace kivora
