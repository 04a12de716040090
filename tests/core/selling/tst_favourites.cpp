#include "test_env.h"

#include "selling/favourites.h"

using namespace kivora;

class TestNhomYeuThich : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void threeShapes() {
        QVERIFY(NhomYeuThich::tuJson("").nhom.isEmpty());
        const NhomYeuThich old = NhomYeuThich::tuJson(" 5001, 5002 ,,5001 ");
        QCOMPARE(old.nhom, (QList<NhomMon>{{"★ FAVOURITES", {"5001", "5002"}}}));
        QCOMPARE(old.sangJson(), R"({"nhom":[{"ten":"★ FAVOURITES","mon":["5001","5002"]}]})");
        QVERIFY(NhomYeuThich::tuJson(" , ").nhom.isEmpty());
        const NhomYeuThich arr = NhomYeuThich::tuJson(R"([{"mon":[5001,"x"]},{"ten":"Bar"}])");
        QCOMPARE(arr.nhom, (QList<NhomMon>{{"GROUP", {"5001", "x"}}, {"Bar", {}}}));
        QVERIFY(NhomYeuThich::tuJson(R"({})").nhom.isEmpty());
        for (const char* bad : {"{oops", R"({"nhom":5})", R"([1])", R"([{"mon":"5"}])"})
            QVERIFY2(NhomYeuThich::tuJson(bad).nhom.isEmpty(), bad);
        QCOMPARE(NhomYeuThich::tuJson(arr.sangJson()), arr);
    }

    void editing() {
        NhomYeuThich d;
        QCOMPARE(d.themNhom("  "), -1);
        QCOMPARE(d.themNhom(" Đồ uống "), 0);
        QCOMPARE(d.themNhom("Nướng"), 1);
        d.chonMon(0, "5001");
        d.chonMon(1, "5001");
        d.chonMon(1, "5002");
        QCOMPARE(d.tongMon(), 3); // shared items count twice
        d.chonMon(1, "5002");     // tapped again: removed
        QCOMPARE(d.nhom[1].mon, QStringList{"5001"});
        QCOMPARE(d.diChuyen(0, -1), 0);
        QCOMPARE(d.diChuyen(0, +1), 1);
        QCOMPARE(d.nhom[1].ten, "Đồ uống");
        QVERIFY(d.doiTen(1, " Drinks "));
        QCOMPARE(d.xoaNhom(1, 1), 0);  // last one deleted while selected: new last
        QCOMPARE(d.xoaNhom(0, 0), -1); // the only one: no selection
        const QList<SanPhamChon> products = {
            {1.5, "7", "Drinks", "Bia"}, {4.5, "1", "Food", "Cơm"}, {2.0, "8", "Drinks", "Trà"}};
        QCOMPARE(d.taoTuNhomSanPham(products), 0);
        QCOMPARE(d.nhom, (QList<NhomMon>{{"Drinks", {"7", "8"}}, {"Food", {"1"}}}));
        QCOMPARE(d.monKhongNhom(products), 0);
        d.chonMon(1, "1");
        QCOMPARE(d.monKhongNhom(products), 1);
        QCOMPARE(locSanPham(products, "Drinks", " TR").size(), 1);
        QCOMPARE(locSanPham(products, "", "").size(), 3);
    }
};

QObject* makeNhomYeuThichTest() {
    return new TestNhomYeuThich;
}
#include "tst_favourites.moc"
