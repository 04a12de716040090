/*
 * Populates an empty sandbox store with a demo restaurant chain, all inside one transaction.
 * seedDemo first writes the shared structure: chain, two franchises, two staff logins, printers,
 * per-store settings, units, customer groups, notices and an app version. It then adds either a
 * hand-built Vietnamese menu with customers, printer routing and two pending web orders, or a
 * generated catalogue of the requested size. Finally it writes the Q001 store documents, which
 * read back the variation ids inserted just before. Product and variation ids come from two
 * counters that addProduct advances, starting at 1001 and 5001.
 */
#include "seed.h"

#include "sandbox_db.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace sandbox {

namespace {
// This business id is written on every seeded row that has a business_id column.
constexpr int kBusiness = 12;
const QString kChain = QStringLiteral("4712");

// One base dish. The category and name are UTF-8 literals, price is the base price, and sized
// makes addProduct create two variations instead of one.
struct Dish {
    const char* category;
    const char* name;
    double price;
    bool sized;
};

// Base dishes; each is offered with a few fillings to reach the demo's ~120 items.
const Dish kDishes[] = {
    {"Phở", "Phở", 4.5, false},          {"Bún", "Bún", 4.0, false},
    {"Bún", "Bún chả", 4.5, false},      {"Cơm", "Cơm tấm", 4.0, false},
    {"Cơm", "Cơm chiên", 3.5, false},    {"Mì", "Mì xào", 3.5, false},
    {"Khai vị", "Gỏi cuốn", 2.5, false}, {"Khai vị", "Chả giò", 2.5, false},
    {"Lẩu", "Lẩu", 12.0, false},         {"Cháo", "Cháo", 3.0, false},
    {"Bánh mì", "Bánh mì", 2.0, false},
};
// The 11 base dishes times these 8 fillings give 88 dishes. With the 20 drinks and 12 desserts
// below, the menu has 120 products.
const char* kFillings[] = {"bò", "gà", "heo", "hải sản", "tôm", "chay", "đặc biệt", "tái nạm"};
const char* kDrinks[] = {"Cà phê đen", "Cà phê sữa đá", "Bạc xỉu",     "Trà đá",     "Trà chanh",
                         "Trà đào",    "Nước cam",      "Nước chanh",  "Sinh tố bơ", "Sinh tố xoài",
                         "Nước dừa",   "Sữa đậu nành",  "Bia Sài Gòn", "Bia Hà Nội", "Coca-Cola",
                         "Pepsi",      "Nước suối",     "Trà sữa",     "Rau má",     "Mía đá"};
const char* kDesserts[] = {"Chè ba màu",    "Chè đậu đỏ", "Bánh flan",   "Sữa chua nếp cẩm",
                           "Chè khúc bạch", "Kem dừa",    "Bánh da lợn", "Chè thái",
                           "Bánh bò",       "Chè bưởi",   "Tàu hủ đá",   "Bánh chuối nướng"};
// Eight family names with four customers each give 32 demo customers.
const char* kFamily[] = {"Nguyễn", "Trần", "Lê", "Phạm", "Hoàng", "Vũ", "Đặng", "Bùi"};
const char* kGiven[] = {"An", "Bình", "Chi", "Dũng", "Hạnh", "Lan", "Minh", "Tuấn"};

// Builds an ASCII image file name. NFD splits accented letters into a base letter plus combining
// marks, and the marks fail the letter check and are dropped. For example, "Phở bò" becomes
// "pho-bo.png" and "Cà phê sữa đá" becomes "ca-phe-sua-da.png".
QString imageName(const QString& name) {
    // ASCII file names, as an admin web would store them.
    QString n = name.normalized(QString::NormalizationForm_D).toLower();
    QString out;
    for (QChar c : n) {
        // This code point is not ASCII and would be dropped by the filter below, so it is mapped
        // to 'd' explicitly. Any other character that is neither an ASCII letter or digit nor a
        // space is discarded.
        if (c == QChar(0x0111))
            out += QLatin1Char('d');
        else if (c.isLetterOrNumber() && c.unicode() < 128)
            out += c;
        else if (c == QLatin1Char(' '))
            out += QLatin1Char('-');
    }
    return out + QStringLiteral(".png");
}

// Writes the rows that both seeding modes share. The two franchises get ids 3 and 4, with location
// ids 40 and 41. Users get ids 7 and 8, in demoAccounts order.
void seedStructure(SandboxDb& db, const QString& password) {
    db.exec("INSERT INTO chains VALUES (?, ?, ?)", {kChain, kBusiness, "Phở 24"});
    db.exec("INSERT INTO franchises VALUES (3, ?, 40, 'Phở 24 - Q001')", {kBusiness});
    db.exec("INSERT INTO franchises VALUES (4, ?, 41, 'Phở 24 - Q002')", {kBusiness});
    int id = 7;
    for (const DemoAccount& a : demoAccounts(password)) {
        QByteArray salt(16, Qt::Uninitialized);
        // Four random 32-bit words fill exactly the 16 salt bytes. Each user gets its own salt, so
        // equal passwords still produce different pw_hash values.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 4);
        // The quan_ly account gets no home franchise (NULL), while every other account is tied to
        // franchise 3.
        const QVariant home = a.role == QLatin1String("quan_ly") ? QVariant() : QVariant(3);
        db.exec("INSERT INTO users (id, business_id, username, salt, pw_hash, name, role, "
                "home_franchise) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {id++, kBusiness, a.user, salt, SandboxDb::hashPassword(a.password, salt),
                 a.role == QLatin1String("quan_ly") ? "Nguyễn Văn Quản" : "Trần Thị Lan", a.role,
                 home});
    }
    for (int f : {3, 4}) {
        db.exec("INSERT INTO printers VALUES (?, 'Bill', '127.0.0.1', 9100, 1)", {f});
        db.exec("INSERT INTO printers VALUES (?, 'Bếp', '127.0.0.1', 9101, 0)", {f});
        db.exec("INSERT INTO printers VALUES (?, 'Quầy bar', '127.0.0.1', 9102, 0)", {f});
        // All values are strings rather than JSON numbers, and the same settings document is
        // stored once for each franchise in cai_dat.
        const QJsonObject storeSettings{{"vat_on", "0"},
                                        {"vat_value", "10"},
                                        {"currency", "USD"},
                                        {"sell_paper", "80mm"},
                                        {"invoice_copies", "1"},
                                        {"kitchen_copies", "1"},
                                        {"split_kitchen_print", "1"},
                                        {"start_shift", "0"}};
        db.exec(
            "INSERT INTO cai_dat VALUES (?, ?)",
            {f, QString::fromUtf8(QJsonDocument(storeSettings).toJson(QJsonDocument::Compact))});
    }
    for (const char* unit : {"Phần", "Ly", "Chai", "Lon", "Tô"})
        db.exec("INSERT INTO units (name) VALUES (?)", {QString::fromUtf8(unit)});
    for (const char* g : {"Khách quen", "Khách VIP"})
        db.exec("INSERT INTO customer_groups (business_id, name) VALUES (?, ?)",
                {kBusiness, QString::fromUtf8(g)});
    // Notice 1 is informational and needs no confirmation, while notice 2 has level 'khan' and
    // must_confirm set.
    db.exec("INSERT INTO notices VALUES (1, ?, 'Menu update', 'New summer drinks are on the "
            "menu from Monday.', 'info', 0)",
            {kBusiness});
    db.exec("INSERT INTO notices VALUES (2, ?, 'Hygiene inspection', 'Inspection on Friday at "
            "10:00. Every shift lead must confirm.', 'khan', 1)",
            {kBusiness});
    const QString v = QStringLiteral("0.2.30");
    // The stored sha256 is the hex digest of demoInstaller's bytes for the same version, so a
    // download of those bytes matches this row.
    db.exec("INSERT INTO app_version VALUES (?, ?, ?, ?)",
            {v, QStringLiteral("POS-4712-Setup-%1.exe").arg(v),
             QString::fromLatin1(
                 QCryptographicHash::hash(demoInstaller(v), QCryptographicHash::Sha256).toHex()),
             "Faster table switching; clearer kitchen tickets."});
}

QString compactJson(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QJsonArray numbers(int from, int to) {
    QJsonArray out;
    for (int i = from; i <= to; ++i)
        out.append(i);
    return out;
}

// Returns up to 12 variation ids, lowest first and as strings, for products matched by a SQL
// fragment that the caller pastes into the WHERE clause as text. It only sees rows already
// inserted, so it must run after the catalogue.
QJsonArray variationIds(SandboxDb& db, const QString& where) {
    QJsonArray ids;
    QSqlQuery q = db.exec("SELECT v.id FROM variations v JOIN products p ON p.id = v.product_id "
                          "WHERE " +
                          where + " ORDER BY v.id LIMIT 12");
    while (q.next())
        ids.append(QString::number(q.value(0).toInt()));
    return ids;
}

// The shared store documents the admin web would hold for Q001: a table map with named areas,
// favourite groups over real items, and a bill template with the store's address and phone.
void seedStoreDocuments(SandboxDb& db) {
    // Forty tables are split into four named areas: 1-16, 17-30, 31-36 and 37-40. numbers includes
    // both ends of each range.
    const QJsonObject tableMap{
        {"soBan", 40},
        {"khu", QJsonArray{QJsonObject{{"ten", "Trong nhà"}, {"ban", numbers(1, 16)}},
                           QJsonObject{{"ten", "Sân vườn"}, {"ban", numbers(17, 30)}},
                           QJsonObject{{"ten", "Lầu 1"}, {"ban", numbers(31, 36)}},
                           QJsonObject{{"ten", "Mang về"}, {"ban", numbers(37, 40)}}}}};
    QJsonArray groups;
    // "Bán chạy" takes any product outside drinks and desserts, and "Nước" takes the drinks. A
    // group whose query finds nothing is left out, which happens to "Nước" in generated mode,
    // where every category is "Nhóm n".
    for (const auto& [name, where] :
         {std::pair{"Bán chạy", "p.category_name NOT IN ('Đồ uống', 'Tráng miệng')"},
          std::pair{"Nước", "p.category_name = 'Đồ uống'"}}) {
        const QJsonArray ids = variationIds(db, QString::fromUtf8(where));
        if (!ids.isEmpty())
            groups.append(QJsonObject{{"ten", QString::fromUtf8(name)}, {"mon", ids}});
    }
    // Builds one bill line from a key and a visibility flag. Fixed text is added only when given,
    // so data lines such as date or items carry no "chu" field.
    const auto line = [](const char* key, bool shown, const char* text = nullptr) {
        QJsonObject o{{"khoa", key}, {"hien", shown}};
        if (text)
            o.insert("chu", QString::fromUtf8(text));
        return o;
    };
    const QJsonObject bill{
        {"khoGiay", "K80"},
        {"coChu", "Small"},
        {"dongCuoi", 3},
        {"dong", QJsonArray{line("store", true, "PHỞ 24 - Q001"),
                            line("address", true, "12 Nguyễn Huệ, Quận 1, TP.HCM"),
                            line("phone", true, "028 3822 2424"),
                            line("title", true, "HÓA ĐƠN / INVOICE"), line("customer", true),
                            line("date", true), line("staff", true), line("invoice_no", true),
                            line("table", true), line("items", true), line("grand_total", true),
                            line("thanks", true, "Cảm ơn quý khách! / Thank you!")}}};
    const std::pair<const char*, QString> documents[] = {
        {"pos_so_do_ban", compactJson(tableMap)},
        {"pos_mon_yeu_thich", compactJson(QJsonObject{{"nhom", groups}})},
        {"pos_mau_hoa_don", compactJson(bill)}};
    // All three documents go to franchise 3 only, with moc set to 1.
    for (const auto& [key, value] : documents)
        db.exec("INSERT INTO store_settings VALUES (3, ?, ?, 1)",
                {QString::fromLatin1(key), value});
}

// Inserts one product and its variations, then advances pid once and vid once per variation. A
// sized product gets 'Nhỏ' at the price and 'Lớn' at price + 0.5, so 3.0 gives 3.0 and 3.5; any
// other product gets a single 'DUMMY' variation. An empty image is stored as NULL.
void addProduct(SandboxDb& db, int& pid, int& vid, const QString& category, const QString& name,
                double price, bool sized, const QString& image, const QString& now) {
    db.exec("INSERT INTO products VALUES (?, ?, ?, ?, ?, NULL, ?)",
            {pid, kBusiness, name, category, image.isEmpty() ? QVariant() : QVariant(image), now});
    if (sized) {
        db.exec("INSERT INTO variations VALUES (?, ?, 'Nhỏ', ?, NULL, ?)",
                {vid++, pid, price, now});
        db.exec("INSERT INTO variations VALUES (?, ?, 'Lớn', ?, NULL, ?)",
                {vid++, pid, price + 0.5, now});
    } else {
        db.exec("INSERT INTO variations VALUES (?, ?, 'DUMMY', ?, NULL, ?)",
                {vid++, pid, price, now});
    }
    ++pid;
}
} // namespace

// These are the plain-text credentials for the two seeded logins. seedStructure walks this same
// list, so ids 7 and 8 follow its order.
QList<DemoAccount> demoAccounts(const QString& password) {
    return {{kChain, QStringLiteral("quanly"), password, QStringLiteral("quan_ly")},
            {kChain, QStringLiteral("thungan"), password, QStringLiteral("thu_ngan")}};
}

QByteArray demoInstaller(const QString& version) {
    // The installer bytes are deterministic: a short header naming the version, followed by 4096
    // filler bytes. The same version therefore always yields the same content and the same digest.
    return QByteArray("MZ kivora demo installer ") + version.toUtf8() + QByteArray(4096, '\x90');
}

QList<DemoAccount> seedDemo(SandboxDb& db, const QString& password, int products) {
    // Everything below runs in one transaction. Because exec aborts the process on any failing
    // statement, a run that stops midway never reaches commit.
    db.begin();
    seedStructure(db, password);
    // One millisecond stamp is shared by every catalogue and customer row, so they all carry the
    // same updated_at.
    const QString now = SandboxDb::stamp();
    int pid = 1001, vid = 5001;
    // In generated mode, product i goes to category "Nhóm i%25" at 1.0 + (i%40)*0.25. For example,
    // i = 41 lands in "Nhóm 16" at 1.25, with 'Lớn' at 1.75. Customers get ids from 20001 and
    // mobiles such as 0910000000 for i = 0.
    if (products > 0) {
        for (int i = 0; i < products; ++i)
            addProduct(db, pid, vid, QStringLiteral("Nhóm %1").arg(i % 25),
                       QStringLiteral("Món số %1").arg(i), 1.0 + (i % 40) * 0.25, true, QString(),
                       now);
        for (int i = 0; i < products; ++i)
            db.exec("INSERT INTO customers VALUES (?, ?, ?, ?, NULL, NULL, ?)",
                    {20001 + i, kBusiness, QStringLiteral("Khách %1").arg(i),
                     QStringLiteral("09%1").arg(10000000 + i), now});
    } else {
        // n counts dishes across all fillings and drives both the picture rule and the price step.
        // For example, n = 5 adds (5 % 4) * 0.5 = 0.5 to the base price.
        int n = 0;
        for (const Dish& d : kDishes) {
            for (const char* filling : kFillings) {
                const QString name =
                    QString::fromUtf8(d.name) + QLatin1Char(' ') + QString::fromUtf8(filling);
                // Every third dish has a picture; the "Lẩu" family shares one.
                QString image;
                if (QString::fromUtf8(d.name) == QString::fromUtf8("Lẩu"))
                    image = QStringLiteral("lau.png");
                else if (n % 3 == 0)
                    image = imageName(name);
                addProduct(db, pid, vid, QString::fromUtf8(d.category), name,
                           d.price + (n % 4) * 0.5, false, image, now);
                ++n;
            }
        }
        // Drinks start at product id 1089, after the 88 dishes, and each gets two variations.
        // Desserts follow with one variation each, so the catalogue ends at product 1120 and
        // variation 5140.
        for (const char* drink : kDrinks)
            addProduct(db, pid, vid, QStringLiteral("Đồ uống"), QString::fromUtf8(drink), 1.5, true,
                       imageName(QString::fromUtf8(drink)), now);
        for (const char* dessert : kDesserts)
            addProduct(db, pid, vid, QStringLiteral("Tráng miệng"), QString::fromUtf8(dessert), 2.0,
                       false, QString(), now);
        // Customer ids run from 20001 to 20032, four per family name.
        int c = 20001;
        for (const char* family : kFamily)
            for (int g = 0; g < 4; ++g)
                db.exec("INSERT INTO customers VALUES (?, ?, ?, ?, NULL, NULL, ?)",
                        {c++, kBusiness,
                         QString::fromUtf8(family) + QLatin1Char(' ') +
                             QString::fromUtf8(kGiven[(c + g) % 8]),
                         QStringLiteral("0903%1").arg(c, 6, 10, QLatin1Char('0')), now});
        // Drinks go to the bar printer; everything else to the kitchen by category.
        QSqlQuery drinks = db.exec("SELECT id FROM products WHERE category_name = 'Đồ uống'");
        QList<int> drinkIds;
        while (drinks.next())
            drinkIds.append(drinks.value(0).toInt());
        QSqlQuery food = db.exec("SELECT id FROM products WHERE category_name <> 'Đồ uống'");
        QList<int> foodIds;
        while (food.next())
            foodIds.append(food.value(0).toInt());
        // Every product is mapped for both franchises, keyed by its id as text, to 'Quầy bar' or
        // 'Bếp'. These are the printer names seeded for each franchise.
        for (int f : {3, 4}) {
            for (int id : drinkIds)
                db.exec("INSERT INTO printer_map VALUES (?, ?, 'Quầy bar')",
                        {f, QString::number(id)});
            for (int id : foodIds)
                db.exec("INSERT INTO printer_map VALUES (?, ?, 'Bếp')", {f, QString::number(id)});
        }
        // Both items point at real rows. Product 1001 with variation 5001 is the first dish, "Phở
        // bò" at 4.5. Product 1090 with variation 5091 is the small variation of the second drink,
        // at 1.5. Together, 2 × 4.5 + 1.5 gives the 10.50 total. The second unit_price is a string
        // rather than a number.
        const QJsonArray items{QJsonObject{{"product_id", 1001},
                                           {"variation_id", 5001},
                                           {"name", "Phở bò"},
                                           {"unit_price", 4.5},
                                           {"qty", 2},
                                           {"note", "ít hành"}},
                               QJsonObject{{"product_id", 1090},
                                           {"variation_id", 5091},
                                           {"name", "Cà phê sữa đá"},
                                           {"unit_price", "1.50"},
                                           {"qty", 1},
                                           {"note", ""}}};
        const QString itemsText =
            QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact));
        // Both web orders are for location 40, which belongs to franchise 3. The second order has
        // an empty customer name and note.
        db.exec("INSERT INTO web_orders VALUES (1, 40, 5, 'Chị Hoa', 'Mang ra nhanh', '10.50', "
                "?, 'pending')",
                {itemsText});
        db.exec("INSERT INTO web_orders VALUES (2, 40, 8, '', '', '10.50', ?, 'pending')",
                {itemsText});
    }
    // This runs after the catalogue so that variationIds can see the inserted variations.
    seedStoreDocuments(db);
    db.commit();
    return demoAccounts(password);
}

} // namespace sandbox
