#include "test_env.h"

#include "selling/table_map.h"

using namespace kivora;

class TestSoDoBan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readingDocuments() {
        for (const char* text : {"", "  ", "{oops", R"({"soBan":0})", R"({"soBan":"5"})",
                                 R"({"khu":[5]})", R"({"khu":[{"ban":["1"]}]})"})
            QCOMPARE(SoDoBan::tuJson(text), SoDoBan::macDinh());
        const SoDoBan ten = SoDoBan::tuJson(R"({"soBan":10.9})");
        QCOMPARE(ten.soBan, 10);
        QCOMPARE(ten.tenTab(), QStringList{"ALL"});
        const SoDoBan named = SoDoBan::tuJson(R"({"khu":[{"ban":[2.7,3]},{"ten":7,"ban":[60]}]})");
        QCOMPARE(named.soBan, 54);
        QCOMPARE(named.tenTab(), (QStringList{"ALL", "KHU", "7"}));
        QCOMPARE(named.banCuaTab(1), (QList<qint64>{2, 3}));
        QCOMPARE(named.banCuaTab(2), QList<qint64>{}); // 60 is kept but never shown
        QCOMPARE(named.banCuaTab(9).size(), 54);
        QCOMPARE(named.banChuaCoKhu().size(), 52);
    }

    void writingDocuments() {
        SoDoBan m;
        m.soBan = 5;
        m.khu = {{"SAN", {3, 1}}, {"LAU", {}}};
        QCOMPARE(m.sangJson(),
                 R"({"soBan":5,"khu":[{"ten":"SAN","ban":[1,3]},{"ten":"LAU","ban":[]}]})");
        QCOMPARE(SoDoBan::tuJson(SoDoBan::macDinh().sangJson()), SoDoBan::macDinh());
    }

    void editing() {
        SoDoBan m = SoDoBan::macDinh();
        m.doiSoBan(40);
        QCOMPARE(m.khu[3].ban.size(), 0);
        QCOMPARE(m.khu[2].ban.size(), 4); // 37..40
        m.doiSoBan(54);
        QCOMPARE(m.khu[3].ban.size(), 0); // not restored
        m.doiSoBan(999);
        QCOMPARE(m.soBan, 400);
        m.doiSoBan(0);
        QCOMPARE(m.soBan, 1);

        SoDoBan e = SoDoBan::macDinh();
        e.chamBan(1, 5); // from GROUND-ONE to GROUND-TWO
        QCOMPARE(e.khuCuaBan(5), QStringLiteral("GROUND-TWO"));
        QVERIFY(!e.khu[0].ban.contains(5));
        e.chamBan(1, 5); // tapped again: out of the area
        QCOMPARE(e.khuCuaBan(5), std::nullopt);
        QCOMPARE(e.themKhu("  garden "), 4);
        QCOMPARE(e.khu[4].ten, "GARDEN");
        QCOMPARE(e.themKhu("   "), -1);
        QVERIFY(e.doiTenKhu(4, "vườn"));
        QCOMPARE(e.khu[4].ten, "VƯỜN");
        QCOMPARE(e.xoaKhu(4, 4), 3);
        SoDoBan one;
        one.khu = {{"A", {1, 2}}};
        QCOMPARE(one.xoaKhu(0, 0), 0);
        QCOMPARE(one.banChuaCoKhu().size(), 54);
        one.chamBan(0, 3); // no area: nothing happens
        QVERIFY(one.khu.isEmpty());
    }

    void savingAgainstOpenTables() {
        QCOMPARE(kiemTraLuuSoDo({3, 30}, 20),
                 QStringLiteral("Tables 30 are occupied but fall outside 20 tables.\n\nPay or "
                                "close those tables first, then reduce the table count."));
        QCOMPARE(kiemTraLuuSoDo({3, 12}, 20), std::nullopt);
        QCOMPARE(banNgoaiSoDo({45, 30, 2}, 20), (QList<qint64>{30, 45}));
    }
};

QObject* makeSoDoBanTest() {
    return new TestSoDoBan;
}
#include "tst_table_map.moc"
